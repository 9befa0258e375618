#include "extract/pdf_converter.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "platform/file_read.h"

namespace {

constexpr NativeStringView kConverterName = TW_NATIVE("pdftotext");
// The converter's own name for its standard input, where the system has no
// file name for it (it then reads the whole input into memory).
constexpr NativeStringView kConverterStdin = TW_NATIVE("-");

// Raw output kept beyond `limit`: normalising never lengthens text, so this
// is enough for the cut to land on a character boundary and for a hyphen
// just before it to see the next line.
constexpr uint64_t kOutputLookahead = 16;
// Raw output kept at most, whatever the caller's limit: the same bound as
// the bytes the other PDF paths read of a file.
constexpr uint64_t kMaxOutput = 64ull << 20;

// How long the waiting thread sleeps between looks at the converter: short
// while output flows or right after the start (most files take a few tens
// of milliseconds), doubling while nothing comes, so a slow file costs few
// wake-ups.
constexpr auto kFirstPollSlice = std::chrono::milliseconds(1);
constexpr auto kMaxPollSlice = std::chrono::milliseconds(8);

std::mutex g_settingsMutex;
bool g_settingsChosen = false;     // guarded by g_settingsMutex
PdfConverterSettings g_settings;   // guarded by g_settingsMutex

// Runs the converter to its end, or until it has written `wanted` bytes.
// True with its output when it exited with status 0 or wrote enough.
bool runConverter(const PdfConverterSettings& settings, const NativeString& path, size_t wanted,
                  std::string& output) {
  ChildSpec spec;
  const NativeStringView input = kChildInputFileName.empty() ? kConverterStdin : kChildInputFileName;
  // The file arrives as standard input, so no name of the user's (one that
  // starts with "-", say) ever reaches the converter's argument parsing.
  spec.argv = {settings.program,
               NativeString(TW_NATIVE("-enc")),
               NativeString(TW_NATIVE("UTF-8")),
               NativeString(TW_NATIVE("-q")),
               NativeString(input),
               NativeString(TW_NATIVE("-"))};  // the text to standard output
  spec.captureOutput = true;
  spec.outputLimit = wanted;
  spec.timeLimitMs = settings.timeLimitMs;
  spec.memoryLimitBytes = settings.memoryLimitBytes;
  spec.newSession = true;  // a terminal's Ctrl-C is for us; kill() takes all it started
  spec.dieWithParent = true;  // a crashed or killed scan leaves no converter behind
  spec.inputFile = path;

  ChildProcess child;
  if (!child.start(spec)) return false;
  auto slice = kFirstPollSlice;
  size_t seen = 0;
  while (child.poll()) {
    if (child.output().size() >= wanted) {
      // Enough text: the rest of a long document is not needed.
      child.kill();
      child.wait();
      output = child.output();
      return true;
    }
    if (child.output().size() > seen) {
      seen = child.output().size();
      slice = kFirstPollSlice;
    } else {
      slice = std::min(slice * 2, kMaxPollSlice);
    }
    std::this_thread::sleep_for(slice);
  }
  // poll() has reaped the child and read all it wrote. Text enough counts
  // whatever ended the child after it was written.
  if (child.output().size() < wanted && (child.timedOut() || child.exitCode() != 0)) return false;
  output = child.output();
  return true;
}

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when `out` ends in a letter (ASCII, or any character beyond it).
bool endsInLetter(const std::string& out) {
  if (out.empty()) return false;
  const auto last = static_cast<unsigned char>(out.back());
  return isAsciiLetter(last) || last >= 0x80;
}

// Bytes of a hyphen at `i`: "-" or a soft hyphen (C2 AD); 0 for neither.
size_t hyphenAt(std::string_view text, size_t i) {
  if (text[i] == '-') return 1;
  if (text.compare(i, 2, "\xC2\xAD") == 0) return 2;
  return 0;
}

// Where the word after a hyphen at a line end continues: past one or two
// line feeds, at a lower-case letter. 0 when the hyphen does not end a line
// so.
size_t joinedContinuation(std::string_view text, size_t afterHyphen) {
  size_t j = afterHyphen;
  size_t feeds = 0;
  while (j < text.size() && feeds < 2 && (text[j] == '\n' || text[j] == '\f')) {
    ++j;
    ++feeds;
  }
  if (feeds == 0 || j >= text.size() || text[j] < 'a' || text[j] > 'z') return 0;
  return j;
}

// The letters of the ligature whose UTF-8 form starts at `i` (U+FB00 to
// U+FB06 are EF AC 80 to EF AC 86), or null.
const char* ligatureAt(std::string_view text, size_t i) {
  static constexpr const char* kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  if (i + 2 >= text.size() || text.compare(i, 2, "\xEF\xAC") != 0) return nullptr;
  const unsigned last = static_cast<unsigned char>(text[i + 2]);
  return last >= 0x80 && last - 0x80 < std::size(kLetters) ? kLetters[last - 0x80] : nullptr;
}

}  // namespace

PdfConverterSettings pdfConverterSettings() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  if (!g_settingsChosen) {
    g_settings.program = findProgram(NativeString(kConverterName));
    g_settingsChosen = true;
  }
  return g_settings;
}

void setPdfConverterSettings(const PdfConverterSettings& settings) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_settings = settings;
  g_settingsChosen = true;
}

std::string normalizePdfText(std::string_view text, uint64_t limit) {
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(text.size(), limit)));
  for (size_t i = 0; i < text.size() && out.size() <= limit;) {
    if (const size_t hyphen = hyphenAt(text, i); hyphen > 0) {
      const size_t next = endsInLetter(out) ? joinedContinuation(text, i + hyphen) : 0;
      if (next > 0) {
        i = next;
      } else {
        if (hyphen == 1) out.push_back('-');  // a soft hyphen is never shown
        i += hyphen;
      }
      continue;
    }
    if (const char* letters = ligatureAt(text, i)) {
      out += letters;
      i += 3;
      continue;
    }
    out.push_back(text[i] == '\f' ? '\n' : text[i]);
    ++i;
  }
  if (out.size() > limit) {
    size_t cut = static_cast<size_t>(limit);
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

bool convertPdfToText(const NativeString& path, uint64_t limit, std::string& out) {
  out.clear();
  if (limit == 0) return false;
  const PdfConverterSettings settings = pdfConverterSettings();
  if (settings.program.empty()) return false;
  // Only a regular file of some size, checked without following links; the
  // child's input is opened with the same checks again.
  FileInfo info;
  if (!statFile(path, info) || !info.isRegular || info.size <= 0) return false;

  const size_t wanted = static_cast<size_t>(std::min(limit, kMaxOutput) + kOutputLookahead);
  std::string raw;
  if (!runConverter(settings, path, wanted, raw)) return false;
  // A document without text still has its page breaks: nothing but blanks
  // is no text.
  if (raw.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return true;
  out = normalizePdfText(raw, limit);
  return true;
}
