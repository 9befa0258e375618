// Builds the text corpus of the content-scan benchmark: copies of the
// documentation, headers and source files that this machine's Debian
// packages installed.
//
//   make_text_corpus DEST COUNT
//
// The candidates are the files the package database lists
// (/var/lib/dpkg/info/*.list) below /usr/share, /usr/include, /usr/lib and
// /usr/src: regular files that hold text (no zero byte in their first
// 4 KiB), and the compressed manuals and documents of /usr/share/{doc,man,
// info}, which are copied decompressed. From the sorted list, COUNT files
// are taken evenly spaced (all of them when there are fewer), so the same
// machine always gives the same corpus. Each copy keeps its path below
// DEST; a name whose extension the scanner does not read as text gets
// ".txt" appended, so that every file of the corpus contributes its text.
//
// The last line of standard output is
//   files=N bytes=B
// the number of files written and their total size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The extensions the scanner reads as plain text (extract/plain_text.cpp).
const std::set<std::string> kTextExts = {
    "txt",  "md",   "markdown", "log",  "csv",        "tsv",    "json",       "xml",       "yaml", "yml",
    "html", "htm",  "css",      "scss", "less",       "js",     "jsx",        "ts",        "tsx",  "py",
    "pyw",  "c",    "cc",       "cpp",  "cxx",        "h",      "hpp",        "hxx",       "cs",   "java",
    "kt",   "kts",  "go",       "rs",   "swift",      "sql",    "ini",        "cfg",       "conf", "toml",
    "ps1",  "bat",  "cmd",      "sh",   "zsh",        "tex",    "rst",        "eml",       "emlx", "mbox",
    "properties", "gradle", "dockerfile", "gitignore", "env", "log1", "log2", "text"};

const char* const kRoots[] = {"/usr/share/", "/usr/include/", "/usr/lib/", "/usr/src/"};
const char* const kCompressedDocRoots[] = {"/usr/share/doc/", "/usr/share/man/", "/usr/share/info/"};

constexpr size_t kProbeBytes = 4096;               // bytes looked at to tell text from binary
constexpr uint64_t kMaxDecompressed = 8ull << 20;  // a decompressed manual is cut here

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool isCompressedDoc(const std::string& path) {
  if (!endsWith(path, ".gz")) return false;
  for (const char* root : kCompressedDocRoots) {
    if (startsWith(path, root)) return true;
  }
  return false;
}

// A regular file (not a link) with at least one byte and, unless it is a
// compressed document, no zero byte among its first bytes.
bool isCandidate(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  if (isCompressedDoc(path)) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[kProbeBytes];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 && std::memchr(buffer, 0, static_cast<size_t>(n)) == nullptr;
}

std::vector<std::string> packageFiles() {
  std::vector<fs::path> lists;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/var/lib/dpkg/info", ec)) {
    if (entry.path().extension() == ".list") lists.push_back(entry.path());
  }
  std::sort(lists.begin(), lists.end());
  std::set<std::string> paths;
  for (const fs::path& list : lists) {
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
      for (const char* root : kRoots) {
        if (startsWith(line, root)) {
          paths.insert(line);
          break;
        }
      }
    }
  }
  return std::vector<std::string>(paths.begin(), paths.end());
}

bool makeParents(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return !ec;
}

bool writeNew(const std::string& path, const std::string& bytes) {
  if (!makeParents(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;  // a name taken twice (".txt" appended) keeps the first
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

bool readAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool gunzip(const std::string& path, std::string& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  out.clear();
  char buffer[65536];
  int n = 0;
  while (out.size() < kMaxDecompressed && (n = gzread(file, buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<size_t>(n));
  }
  gzclose(file);
  if (out.size() > kMaxDecompressed) out.resize(kMaxDecompressed);
  return n >= 0 && !out.empty() && std::memchr(out.data(), 0, std::min(out.size(), kProbeBytes)) == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_text_corpus DEST COUNT\n");
    return 64;
  }
  const std::string dest = argv[1];
  const size_t count = std::strtoull(argv[2], nullptr, 10);

  std::vector<std::string> eligible;
  for (const std::string& path : packageFiles()) {
    if (isCandidate(path)) eligible.push_back(path);
  }
  std::vector<std::string> chosen;
  if (eligible.size() <= count) {
    chosen = eligible;
  } else {
    for (size_t i = 0; i < count; ++i) chosen.push_back(eligible[i * eligible.size() / count]);
  }

  uint64_t files = 0;
  uint64_t bytes = 0;
  std::string data;
  for (const std::string& source : chosen) {
    std::string target = source;
    bool ok = false;
    if (isCompressedDoc(source)) {
      target.resize(target.size() - 3);  // drop ".gz"
      ok = gunzip(source, data);
    } else {
      ok = readAll(source, data);
    }
    if (!ok) continue;
    if (kTextExts.count(lowerExtension(target)) == 0) target += ".txt";
    if (writeNew(dest + target, data)) {
      ++files;
      bytes += data.size();
    }
  }
  std::fprintf(stderr, "make_text_corpus: %zu candidates, %zu chosen\n", eligible.size(), chosen.size());
  std::printf("files=%llu bytes=%llu\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes));
  return files > 0 ? 0 : 1;
}
