// Microbenchmarks of the hot text paths, in MB/s of input (Google Benchmark
// reports bytes_per_second). Inputs are generated in memory, the same bytes
// every run. The limits are large enough that each function walks its whole
// input, so the figures are those of the scanning core, not of an early stop.
//
// "floor/..." benchmarks are the reference of the same run: one pass that
// reads every byte of a buffer of the same size (std::count, which the
// compiler vectorises) and one copy of it. run.sh prints each figure as a
// ratio to the read floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "extract/binary_strings.h"
#include "extract/office_text.h"
#include "extract/pdf_stream.h"
#include "index/match_expression.h"

namespace {

constexpr uint64_t kNoLimit = uint64_t{1} << 40;  // never reached: the whole input is walked
constexpr size_t kMiB = size_t{1} << 20;

const char* const kWords[] = {"report",  "budget",  "notes",   "draft",    "final",   "meeting",   "invoice",
                              "summary", "project", "design",  "holiday",  "photo",   "letter",    "contract",
                              "plan",    "review",  "data",    "backup",   "archive", "the",       "of",
                              "and",     "to",      "in",      "for",      "with",    "kernel",    "library",
                              "network", "memory",  "storage", "customer", "payment", "quarterly", "2024"};

uint64_t g_rng = 0x9E3779B97F4A7C15ull;

uint64_t next() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return g_rng;
}

std::string words(size_t bytes) {
  std::string s;
  while (s.size() < bytes) {
    s += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    s += next() % 9 == 0 ? ". " : " ";
  }
  s.resize(bytes);
  return s;
}

// A Word body part: paragraphs of runs with formatting, as Word writes them
// (about a third of the bytes are text).
const std::string& wordXml() {
  static const std::string xml = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    while (s.size() < 2 * kMiB) {
      s += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
      for (int r = 0; r < 4; ++r) {
        s += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">";
        s += words(60 + next() % 200);
        if (next() % 5 == 0) s += " R&amp;D &lt;draft&gt; ";
        s += "</w:t></w:r>";
      }
      s += "</w:p>";
    }
    return s + "</w:body></w:document>";
  }();
  return xml;
}

// Binary bytes with embedded text runs: random bytes without zeros (the
// single-byte pass only), or with zero bytes and UTF-16LE text (both passes).
std::string binaryBlob(bool withZeros) {
  std::string s;
  while (s.size() < 4 * kMiB) {
    for (size_t i = 0, n = 16 + next() % 200; i < n; ++i) {
      char c = static_cast<char>(next() & 0xFF);
      if (!withZeros && c == 0) c = 1;
      s += c;
    }
    const std::string text = words(8 + next() % 100);
    if (withZeros && next() % 2 == 0) {
      for (const char c : text) {
        s += c;
        s += '\0';
      }
    } else {
      s += text;
    }
  }
  return s;
}

const std::string& binaryNoZeros() {
  static const std::string s = binaryBlob(false);
  return s;
}
const std::string& binaryWithZeros() {
  static const std::string s = binaryBlob(true);
  return s;
}

// An inflated PDF content stream: text objects with Tj, TJ and hex strings.
const std::string& pdfContent() {
  static const std::string s = [] {
    std::string out;
    int y = 760;
    while (out.size() < 2 * kMiB) {
      out += "BT /F1 11 Tf 72 " + std::to_string(y) + " Td (" + words(40 + next() % 50) + ") Tj T* [(" +
             words(20) + ") -12 (" + words(15) + ")] TJ <48656C6C6F20776F726C64> Tj ET\n";
      out += "q 0.5 0 0 0.5 0 0 cm 1 0 0 RG 10 10 m 200 10 l S Q\n";
      y = y < 60 ? 760 : y - 13;
    }
    return out;
  }();
  return s;
}

// Path-like text: mostly ASCII, as names and paths are.
const std::string& asciiText() {
  static const std::string s = words(kMiB);
  return s;
}

// Text of several scripts: Latin with accents, Greek, Cyrillic, CJK, emoji.
const std::string& mixedText() {
  static const std::string s = [] {
    const char* const pieces[] = {"résumé ", "Zürich ", "Ελληνικά ", "русский ", "日本語の文書 ", "한국어 ",
                                  "emoji 😀 ", "plain words ", "naïve café "};
    std::string out;
    while (out.size() < kMiB) out += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    return out;
  }();
  return s;
}

void setBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_FloorRead(benchmark::State& state) {
  const std::string& input = wordXml();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::count(input.begin(), input.end(), '<'));
  }
  setBytes(state, input.size());
}
BENCHMARK(BM_FloorRead)->Name("floor/read_pass");

void BM_FloorCopy(benchmark::State& state) {
  const std::string& input = wordXml();
  for (auto _ : state) {
    std::string copy = input;
    benchmark::DoNotOptimize(copy.data());
  }
  setBytes(state, wordXml().size());
}
BENCHMARK(BM_FloorCopy)->Name("floor/copy");

void BM_XmlToText(benchmark::State& state) {
  const std::string& input = wordXml();
  for (auto _ : state) {
    benchmark::DoNotOptimize(xmlToText(input, kNoLimit));
  }
  setBytes(state, input.size());
}
BENCHMARK(BM_XmlToText)->Name("xmlToText/word_xml");

void BM_BinaryStrings(benchmark::State& state, const std::string& (*input)()) {
  const std::string& bytes = input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(binaryStringsOfBytes(bytes, kNoLimit));
  }
  setBytes(state, bytes.size());
}
BENCHMARK_CAPTURE(BM_BinaryStrings, single_byte, binaryNoZeros)->Name("binaryStrings/single_byte");
BENCHMARK_CAPTURE(BM_BinaryStrings, with_utf16, binaryWithZeros)->Name("binaryStrings/with_utf16");

void BM_AppendPdfText(benchmark::State& state) {
  const std::string& input = pdfContent();
  std::string out;
  for (auto _ : state) {
    out.clear();
    appendPdfText(input, out, kNoLimit);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, input.size());
}
BENCHMARK(BM_AppendPdfText)->Name("appendPdfText/content_stream");

void BM_MatchExpression(benchmark::State& state, const std::string& query) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildMatchExpression(query));
  }
  setBytes(state, query.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_MatchExpression, typed, std::string("annual rep"))->Name("buildMatchExpression/typed");
BENCHMARK_CAPTURE(BM_MatchExpression, eight_terms,
                  std::string("quarterly \"budget\" report 2024 (draft) OR final-version tax:invoice NEAR summary"))
    ->Name("buildMatchExpression/eight_terms");
BENCHMARK_CAPTURE(BM_MatchExpression, pasted_page, words(4096))->Name("buildMatchExpression/pasted_4k");

void BM_Utf8ToWide(benchmark::State& state, const std::string& (*input)()) {
  const std::string& text = input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utf8ToWide(text));
  }
  setBytes(state, text.size());
}
BENCHMARK_CAPTURE(BM_Utf8ToWide, ascii, asciiText)->Name("utf8ToWide/ascii");
BENCHMARK_CAPTURE(BM_Utf8ToWide, mixed, mixedText)->Name("utf8ToWide/mixed_scripts");

void BM_WideToUtf8(benchmark::State& state, const std::string& (*input)()) {
  const std::string& text = input();
  const std::u16string wide = utf8ToWide(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(wideToUtf8(wide));
  }
  setBytes(state, text.size());  // MB/s of the UTF-8 side, comparable with the other direction
}
BENCHMARK_CAPTURE(BM_WideToUtf8, ascii, asciiText)->Name("wideToUtf8/ascii");
BENCHMARK_CAPTURE(BM_WideToUtf8, mixed, mixedText)->Name("wideToUtf8/mixed_scripts");

}  // namespace

BENCHMARK_MAIN();
