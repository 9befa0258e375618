// Generates a deterministic folder tree for the benchmarks.
//
//   gen_tree names ROOT COUNT        COUNT empty files in a nested layout
//   gen_tree mixed ROOT COUNT        COUNT small documents of mixed formats
//
// The layout imitates a home folder: a few top-level folders, projects with
// nested source folders, photo years and months, and documents, with about
// 30 files per folder and names made of common words and numbers.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {"report", "budget", "notes", "draft", "final", "meeting", "invoice",
                              "summary", "project", "design", "holiday", "photo", "scan", "letter",
                              "contract", "plan", "review", "data", "backup", "archive", "music",
                              "lecture", "thesis", "recipe", "travel", "tax", "family", "garden"};
const char* const kExts[] = {"txt", "md", "pdf", "docx", "xlsx", "jpg", "png", "mp3", "cpp", "h",
                             "py", "json", "csv", "zip", "log", "html", "odt", "eml"};
const char* const kTop[] = {"Documents", "Pictures", "Music", "Projects", "Downloads", "Desktop"};

constexpr int kFilesPerFolder = 30;
constexpr int kFoldersPerLevel = 8;

uint64_t g_rng = 0x9E3779B97F4A7C15ull;

uint64_t next() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return g_rng;
}

template <typename T, size_t N>
const char* pick(const T (&list)[N]) {
  return list[next() % N];
}

bool makeDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

void writeFile(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::string sentence(int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += pick(kWords);
    if (next() % 5 == 0) s += std::to_string(next() % 2030);
  }
  return s;
}

// Folder paths, breadth first, until there are enough for `count` files.
std::vector<std::string> folders(const std::string& root, uint64_t count) {
  const uint64_t needed = count / kFilesPerFolder + 1;
  std::vector<std::string> out;
  for (const char* top : kTop) out.push_back(root + "/" + top);
  for (size_t i = 0; out.size() < needed; ++i) {
    const std::string parent = out[i];
    for (int k = 0; k < kFoldersPerLevel && out.size() < needed; ++k) {
      out.push_back(parent + "/" + pick(kWords) + "_" + std::to_string(k));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_tree names|mixed ROOT COUNT\n");
    return 64;
  }
  const std::string mode = argv[1];
  const std::string root = argv[2];
  const uint64_t count = std::strtoull(argv[3], nullptr, 10);
  makeDir(root);
  const std::vector<std::string> dirs = folders(root, count);
  for (const std::string& d : dirs) makeDir(d);
  for (uint64_t i = 0; i < count; ++i) {
    const std::string& dir = dirs[i / kFilesPerFolder % dirs.size()];
    const char* ext = pick(kExts);
    const std::string path = dir + "/" + pick(kWords) + "_" + std::to_string(i) + "." + ext;
    writeFile(path, mode == "names" ? std::string() : sentence(40 + static_cast<int>(next() % 200)));
  }
  return 0;
}
