#include "extract/pdf_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "extract/inflate.h"

namespace {

// Bytes before the "stream" keyword searched for the /FlateDecode filter.
constexpr size_t kDictionaryWindow = 600;

// Inflated bytes taken of one stream, and of all streams of one file. A
// few kilobytes of deflate data can stand for gigabytes; this keeps memory
// and time bounded while content streams of real files stay far below.
constexpr uint64_t kMaxInflatedPerStream = 32ull << 20;
constexpr uint64_t kMaxInflatedPerPdf = 1ull << 30;

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndStream = "endstream";
constexpr std::string_view kFlateDecode = "/FlateDecode";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Appends at most what `out` can still take before `limit`; the caller cuts
// to `limit` anyway, so anything beyond it would be thrown away.
void appendBounded(std::string& out, std::string_view text, uint64_t limit) {
  if (out.size() >= limit) return;
  out.append(text.substr(0, static_cast<size_t>(std::min<uint64_t>(text.size(), limit - out.size()))));
}

// Raw bytes of a string that can matter for `room` decoded bytes: an
// escape takes at most 4 raw bytes (\ddd), and a few more keep an escape
// cut at the end from changing the bytes before it.
uint64_t rawBytesFor(uint64_t room) { return room > (UINT64_MAX - 8) / 4 ? UINT64_MAX : room * 4 + 8; }

// A literal string starting after its "(" at `i`: the raw bytes up to the
// matching ")" (escapes kept, at most `keep` of them), and the position
// after it.
size_t collectLiteral(std::string_view data, size_t i, uint64_t keep, std::string& raw) {
  int depth = 1;
  const auto take = [&raw, keep](char c) {
    if (raw.size() < keep) raw.push_back(c);
  };
  while (i < data.size()) {
    const char c = data[i];
    if (c == '\\') {
      take(c);
      if (i + 1 < data.size()) take(data[i + 1]);
      i += 2;
      continue;
    }
    ++i;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 1) return i;
      --depth;
    }
    take(c);
  }
  return data.size();
}

void appendLiteral(std::string_view raw, std::string& out, uint64_t limit) {
  std::string text = decodePdfString(raw);
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n') c = ' ';
  }
  appendBounded(out, text, limit);
  appendBounded(out, " ", limit);
}

// The bytes of the hex digits in `digits`, two digits a byte, at most
// `keep` of them; other bytes are skipped and an unpaired last digit is
// dropped.
std::string decodeHex(std::string_view digits, uint64_t keep) {
  std::string bytes;
  int high = -1;
  for (const char c : digits) {
    if (bytes.size() >= keep) break;
    const int v = hexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return bytes;
}

// Finds the next "(" or "<" of a byte string. Each kind is searched once
// and remembered until passed, so skipping never rescans: a string of many
// "<" and no "(" stays linear.
class StringStartFinder {
 public:
  explicit StringStartFinder(std::string_view data) : data_(data), paren_(find('(', 0)), angle_(find('<', 0)) {}

  // The position of the next "(" or "<" at or after `from`, else the end.
  size_t next(size_t from) {
    if (from >= data_.size()) return data_.size();
    if (paren_ < from) paren_ = find('(', from);
    if (angle_ < from) angle_ = find('<', from);
    return std::min(paren_, angle_);
  }

 private:
  size_t find(char c, size_t from) const {
    if (from >= data_.size()) return data_.size();
    const void* hit = std::memchr(data_.data() + from, c, data_.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data_.data()) : data_.size();
  }

  std::string_view data_;
  size_t paren_;  // the next "(" at or after the last search, or the end
  size_t angle_;
};

// Replaces `data` by its inflated form when it inflates to something: a zlib
// stream first, then bare deflate data. Charges what was produced to
// `budget`. False, with `data` untouched, when neither gives any byte.
bool inflateStreamData(std::string_view data, uint64_t& budget, std::string& inflated) {
  for (const DeflateFormat format : {DeflateFormat::kZlib, DeflateFormat::kRaw}) {
    if (budget == 0) break;
    const InflateResult r = inflateBounded(data, format, std::min(kMaxInflatedPerStream, budget), inflated);
    budget -= std::min(r.produced, budget);
    if (r.ok && !inflated.empty()) return true;
  }
  inflated.clear();
  return false;
}

}  // namespace

std::string decodePdfString(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i++];
    if (c != '\\' || i == raw.size()) {
      out.push_back(c);
      continue;
    }
    const char e = raw[i];
    if (isOctal(e)) {
      unsigned value = 0;
      for (int digits = 0; digits < 3 && i < raw.size() && isOctal(raw[i]); ++digits) {
        value = value * 8 + static_cast<unsigned>(raw[i++] - '0');
      }
      out.push_back(static_cast<char>(value & 0xFF));
      continue;
    }
    ++i;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      default: out.push_back(e); break;  // \( \) \\ and any other byte: the byte itself
    }
  }
  return out;
}

void appendPdfText(std::string_view data, std::string& out, uint64_t limit) {
  StringStartFinder finder(data);
  size_t i = finder.next(0);
  while (i < data.size() && out.size() < limit) {
    const uint64_t keep = rawBytesFor(limit - out.size());
    if (data[i] == '(') {
      std::string raw;
      i = collectLiteral(data, i + 1, keep, raw);
      appendLiteral(raw, out, limit);
    } else if (i + 1 < data.size() && data[i + 1] == '<') {
      i += 2;  // a dictionary opener
    } else if (i + 1 < data.size()) {
      const size_t close = data.find('>', i + 1);
      if (close == std::string_view::npos) break;  // an unclosed hex string ends the scan
      const std::string bytes = decodeHex(data.substr(i + 1, close - i - 1), keep);
      if (!bytes.empty()) {
        appendBounded(out, decodePdfString(bytes), limit);
        appendBounded(out, " ", limit);
      }
      i = close + 1;
    } else {
      i = data.size();  // a "<" as the last byte starts nothing
    }
    i = finder.next(i);
  }
  if (out.size() > limit) out.resize(static_cast<size_t>(limit));
}

std::string pdfStreamText(std::string_view bytes, uint64_t limit) {
  const size_t n = bytes.size();
  std::string out;
  std::string inflated;
  uint64_t inflateBudget = kMaxInflatedPerPdf;
  size_t p = 0;
  while (out.size() < limit) {
    const size_t s = bytes.find(kStream, p);
    if (s == std::string_view::npos) break;
    // The data start after the keyword and its end-of-line marker.
    size_t d = s + kStream.size();
    if (d >= n) break;
    if (bytes[d] == '\r' && ++d >= n) break;
    if (bytes[d] == '\n' && ++d >= n) break;
    const size_t e = bytes.find(kEndStream, d);
    if (e == std::string_view::npos) break;
    const size_t windowStart = s > kDictionaryWindow ? s - kDictionaryWindow : 0;
    const std::string_view window = bytes.substr(windowStart, s - windowStart);
    std::string_view data = bytes.substr(d, e - d);
    bool skip = false;
    if (window.find(kFlateDecode) != std::string_view::npos && !data.empty()) {
      if (inflateStreamData(data, inflateBudget, inflated)) {
        data = inflated;
      } else if (inflateBudget == 0) {
        skip = true;  // the file's inflate budget is spent: its compressed bytes are no text
      }
    }
    if (!skip) appendPdfText(data, out, limit);
    p = e + kEndStream.size();
    if (p >= n) break;
  }
  if (out.empty()) appendPdfText(bytes, out, limit);
  return out;
}
