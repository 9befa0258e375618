// Frame times of the desktop program while a user types into its search
// box on a large index: the program's own frames (Dear ImGui without a
// window, so the figures leave out the GPU and the swap) with the search
// worker it runs, paced at 60 frames per second, a keystroke every eighth
// frame (7.5 keys a second, a fast typist). Each query of a fixed list is
// typed from an empty box, one character at a time, as the search box
// reports its edits.
//
//   typing_frames INDEX_PATH WORD_IN_EVERY_PATH [RUNS]
//
// The index is used through a hard link (or, across file systems, a copy)
// in a private data folder beside it; the file itself is only read.
//
// Output, tab-separated, times in milliseconds:
//   query  TEXT  OWN  TO_RESULTS  WORST_FRAME
//     OWN: the query's own full-text search, median of the runs, on a
//     connection of its own and after all the typing: run between the
//     queries, its large sorts and page loads slowed the program's next
//     read (the preview's) by up to 20 ms, a frame the program itself
//     never has;
//     TO_RESULTS: from the frame of its last keystroke to the end of the
//     frame that shows its results, median of the runs; WORST_FRAME: the
//     longest frame while it was typed, over all runs.
//   frames  COUNT  P50  P99  MAX  OVER_20
//     every frame drawn while typing, wall clock; OVER_20: how many took
//     more than 20 ms
//   idle  COUNT  P50  P99  MAX  OVER_20
//     the floor: as many frames drawn before, with nothing to search, so
//     that what the machine itself adds (other processes, a virtual
//     machine's pauses) can be told from what searching costs
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/search_actions.h"
#include "common/sqlite_handles.h"
#include "index/database.h"
#include "percentile.h"
#include "ui/frame.h"
#include "ui/style.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr int kFramesPerKey = 8;
constexpr int kFramesBetweenQueries = 10;
constexpr auto kPatience = std::chrono::seconds(60);
// About as many frames as typing the query list once takes.
constexpr size_t kIdleFramesPerRun = 700;
constexpr double kFrameBudgetMs = 20;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class Frames {
 public:
  // Draws one frame at the next tick; returns its duration in ms.
  double draw() {
    next_ += kFrame;
    std::this_thread::sleep_until(next_);
    const Clock::time_point start = Clock::now();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    drawFrame();
    ImGui::Render();
    const double ms = milliseconds(Clock::now() - start);
    all.push_back(ms);
    return ms;
  }

  std::vector<double> all;  // wall clock, ms

  size_t over(double ms) const {
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [ms](double x) { return x > ms; }));
  }

 private:
  Clock::time_point next_ = Clock::now();
};

// Links (or copies) the index into a private data folder; false on failure.
bool prepareDataFolder(const fs::path& index, const fs::path& xdg) {
  std::error_code ec;
  fs::remove_all(xdg, ec);
  fs::create_directories(xdg / "Tarnwick", ec);
  if (ec) return false;
  const fs::path target = xdg / "Tarnwick" / "index.sqlite";
  fs::create_hard_link(index, target, ec);
  if (ec) fs::copy_file(index, target, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: typing_frames INDEX_PATH WORD_IN_EVERY_PATH [RUNS]\n");
    return 64;
  }
  const fs::path index = fs::absolute(argv[1]);
  const std::string everywhere = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const fs::path xdg = index.parent_path() / "typing-frames-data";
  if (!prepareDataFolder(index, xdg)) {
    std::fprintf(stderr, "typing_frames: cannot prepare %s\n", xdg.c_str());
    return 1;
  }
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  applySettings(io);
  applyStyle(ImGui::GetStyle());
  loadInterfaceFont(io);
  io.DisplaySize = ImVec2(1280, 820);
  // Keyboard navigation wants a key map, though no key is ever pressed.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

  g_searchBox.focus = false;  // the box is written as its edits would write it
  if (!ensureData()) {
    std::fprintf(stderr, "typing_frames: cannot open the index\n");
    return 1;
  }
  SqliteConnection ownConnection = g_db.openSearchConnection();
  if (!ownConnection) {
    std::fprintf(stderr, "typing_frames: cannot open a connection of its own\n");
    return 1;
  }
  const std::vector<std::string> queries = {"report", "budget", "holiday photo", "tax invoice",
                                            "n",      everywhere, "zzqxjv"};
  std::map<std::string, std::vector<double>> own;
  std::map<std::string, std::vector<double>> toResults;
  std::map<std::string, double> worst;
  // The floor: as many frames with nothing to search as the typing takes,
  // what the machine itself does to frame times.
  Frames idle;
  const size_t idleFrames = static_cast<size_t>(runs) * kIdleFramesPerRun;
  for (size_t i = 0; i < idleFrames; ++i) idle.draw();
  Frames frames;
  for (int run = 0; run < runs; ++run) {
    for (const std::string& query : queries) {
      copyToBuffer("", g_searchBox.text, sizeof g_searchBox.text);
      searchEdited();
      for (int i = 0; i < kFramesBetweenQueries; ++i) frames.draw();
      double worstFrame = 0;
      for (size_t typed = 1; typed <= query.size(); ++typed) {
        copyToBuffer(query.substr(0, typed), g_searchBox.text, sizeof g_searchBox.text);
        const Clock::time_point keystroke = Clock::now();
        searchEdited();
        if (typed < query.size()) {
          for (int i = 0; i < kFramesPerKey; ++i) worstFrame = std::max(worstFrame, frames.draw());
          continue;
        }
        const Clock::time_point deadline = keystroke + kPatience;
        do {
          worstFrame = std::max(worstFrame, frames.draw());
        } while ((g_results.query != query || searchInProgress()) && Clock::now() < deadline);
        toResults[query].push_back(milliseconds(Clock::now() - keystroke));
      }
      worst[query] = std::max(worst[query], worstFrame);
    }
  }
  for (int run = 0; run < runs; ++run) {
    for (const std::string& query : queries) {
      const Clock::time_point start = Clock::now();
      Database::searchOn(ownConnection.get(), query, kMaxResults);
      own[query].push_back(milliseconds(Clock::now() - start));
    }
  }
  for (const std::string& query : queries) {
    std::printf("query\t%s\t%.1f\t%.1f\t%.2f\n", query == everywhere ? "(word in every path)" : query.c_str(),
                percentile(own[query], 0.5), percentile(toResults[query], 0.5), worst[query]);
  }
  for (const auto& [label, set] : {std::pair<const char*, const Frames*>{"frames", &frames}, {"idle", &idle}}) {
    std::printf("%s\t%zu\t%.2f\t%.2f\t%.2f\t%zu\n", label, set->all.size(), percentile(set->all, 0.5),
                percentile(set->all, 0.99), percentile(set->all, 1.0), set->over(kFrameBudgetMs));
  }

  ownConnection.reset();
  closeData();
  ImGui::DestroyContext();
  std::error_code ec;
  fs::remove_all(xdg, ec);
  return 0;
}
