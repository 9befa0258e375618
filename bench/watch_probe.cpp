// Measures the watcher for bench/run.sh.
//
//   watch_probe tree ROOT FOLDERS FILES
//       Makes the tree to watch: FOLDERS folders (in groups of 100 below
//       ROOT) holding FILES empty files each, and prints
//         files=N folders=M
//
//   watch_probe memory TREE
//       Opens a watcher's change source over TREE (no index is written) and
//       prints how long that took and the memory it took:
//         seconds=S rss_before_kb=A rss_after_kb=B watches=W
//       (W: the kernel's watches of the process, one per folder).
//
//   watch_probe latency CLI DB ROOT COUNT
//       With `CLI watch ROOT --db DB` running: COUNT single changes in
//       ROOT/bench-latency (files made, then files rewritten), one at a
//       time; after each, `CLI search WORD --db DB` runs until it lists the
//       file. Prints milliseconds from the change to the finding search:
//         p50=.. p95=.. max=.. search_p50=..
//       (search_p50: one search process alone, the floor of the figure).
//
//   watch_probe burst CLI DB ROOT STAGING
//       With the watch running: copies STAGING to ROOT/bench-burst, waits
//       until the index holds every file of it; then deletes it and waits
//       until the index holds none. Prints
//         files=N copy_seconds=C add_seconds=A remove_seconds=R
//       (times from the start of the copy, and of the deletion).
//
// Waiting polls; a wait longer than ten minutes fails the probe.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "percentile.h"
#include "scan/watcher.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::minutes(10);
constexpr auto kPollPause = std::chrono::milliseconds(10);

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::string(key).size(), nullptr, 10);
  }
  return -1;
}

// Watches the kernel holds for this process (inotify descriptors' fdinfo).
long kernelWatches() {
  long watches = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(entry.path());
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("inotify wd:", 0) == 0) ++watches;
    }
  }
  return watches;
}

// Runs `argv`, with standard output read into `out`; the exit status.
int runCapture(const std::vector<std::string>& argv, std::string& out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  out.clear();
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool searchFinds(const std::string& cli, const std::string& db, const std::string& word, const std::string& path) {
  std::string out;
  return runCapture({cli, "search", word, "--db", db}, out) == 0 && out.find(path) != std::string::npos;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

int probeMemory(const std::string& tree) {
  const long before = statusKb("VmRSS:");
  Database db;  // closed: the watcher writes nothing while writes are held
  WatchState state;
  Watcher watcher(db, state);
  ScanOptions options;
  options.root = tree;
  const Clock::time_point start = Clock::now();
  watcher.start({WatchRoot{options, false}}, std::string(), /*holdWrites=*/true);
  while (!state.ready.load()) std::this_thread::sleep_for(kPollPause);
  const double seconds = millisecondsSince(start) / 1000;
  const long after = statusKb("VmRSS:");
  std::printf("seconds=%.3f rss_before_kb=%ld rss_after_kb=%ld watches=%ld\n", seconds, before, after,
              kernelWatches());
  const bool watched = state.watching.load();
  watcher.stop();
  return watched ? 0 : 1;
}

int makeTree(const std::string& root, int folders, int files) {
  constexpr int kGroup = 100;
  long made = 0;
  for (int folder = 0; folder < folders; ++folder) {
    const std::string dir = root + "/group" + std::to_string(folder / kGroup) + "/folder" + std::to_string(folder);
    fs::create_directories(dir);
    for (int file = 0; file < files; ++file) {
      std::ofstream(dir + "/note" + std::to_string(file) + "-" + std::to_string(folder) + ".txt");
      ++made;
    }
  }
  long dirs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) dirs += entry.is_directory() ? 1 : 0;
  std::printf("files=%ld folders=%ld\n", made, dirs + 1);
  return 0;
}

int probeLatency(const std::string& cli, const std::string& db, const std::string& root, int count) {
  const std::string folder = root + "/bench-latency";
  fs::create_directories(folder);
  std::vector<double> latencies;
  std::vector<double> searches;
  const int files = count / 2 > 0 ? count / 2 : 1;
  for (int i = 0; i < count; ++i) {
    // First new files, then the same files rewritten with another word.
    const std::string path = folder + "/change" + std::to_string(i % files) + ".txt";
    const std::string word = "wlat" + std::to_string(i) + "q";
    writeText(path, "latency probe " + word + "\n");
    const Clock::time_point changed = Clock::now();
    while (!searchFinds(cli, db, word, path)) {
      if (Clock::now() - changed > kGiveUp) {
        std::fprintf(stderr, "watch_probe: %s never found\n", word.c_str());
        return 1;
      }
      std::this_thread::sleep_for(kPollPause);
    }
    latencies.push_back(millisecondsSince(changed));
    const Clock::time_point searched = Clock::now();
    searchFinds(cli, db, word, path);
    searches.push_back(millisecondsSince(searched));
  }
  std::printf("p50=%.1f p95=%.1f max=%.1f search_p50=%.1f\n", percentile(latencies, 0.5),
              percentile(latencies, 0.95), percentile(latencies, 1.0), percentile(searches, 0.5));
  return 0;
}

// Rows of the index under `folder`.
int64_t rowsUnder(sqlite3* db, const std::string& folder) {
  sqlite3_stmt* stmt = nullptr;
  int64_t rows = -1;
  const std::string low = folder + "/";
  const std::string high = folder + "0";  // '0' follows '/'
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM files WHERE path > ? AND path < ?", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, low.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, high.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) rows = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return rows;
}

bool waitForRows(sqlite3* db, const std::string& folder, int64_t rows, Clock::time_point since) {
  while (rowsUnder(db, folder) != rows) {
    if (Clock::now() - since > kGiveUp) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

int probeBurst(const std::string& db, const std::string& root, const std::string& staging) {
  const std::string folder = root + "/bench-burst";
  int64_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(staging)) files += entry.is_regular_file() ? 1 : 0;
  sqlite3* reader = nullptr;
  if (sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(reader, 2000);

  const Clock::time_point added = Clock::now();
  fs::copy(staging, folder, fs::copy_options::recursive);
  const double copySeconds = millisecondsSince(added) / 1000;
  if (!waitForRows(reader, folder, files, added)) return 1;
  const double addSeconds = millisecondsSince(added) / 1000;

  const Clock::time_point removed = Clock::now();
  fs::remove_all(folder);
  if (!waitForRows(reader, folder, 0, removed)) return 1;
  const double removeSeconds = millisecondsSince(removed) / 1000;
  sqlite3_close(reader);
  std::printf("files=%lld copy_seconds=%.3f add_seconds=%.3f remove_seconds=%.3f\n", static_cast<long long>(files),
              copySeconds, addSeconds, removeSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "tree") return makeTree(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
  if (args.size() == 2 && args[0] == "memory") return probeMemory(args[1]);
  if (args.size() == 5 && args[0] == "latency") return probeLatency(args[1], args[2], args[3], std::atoi(args[4].c_str()));
  if (args.size() == 5 && args[0] == "burst") return probeBurst(args[2], args[3], args[4]);
  std::fprintf(stderr,
               "usage: watch_probe tree ROOT FOLDERS FILES | memory TREE | latency CLI DB ROOT COUNT | burst CLI DB ROOT STAGING\n");
  return 64;
}
