// The outside converter as a child process: the real pdftotext, fake
// converters (shell scripts) that fail, crash, hang or outlive their parent,
// and the reaping of every child.

#include "extract/pdf_converter.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "pdf_fixtures.h"
#include "platform/child_process.h"
#include "reader_fixtures.h"
#include "support/orphans.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Large enough that no fixture here reaches it. Tests of the cut pass their own small limits.
constexpr uint64_t kPdfConverterPosixLimit = 262144;
// The time limit given to fake converters that hang.
constexpr int64_t kShortTimeLimitMs = 500;
// Generous bound for "gives up promptly": far above every time limit used
// here, far below the 60 s that the hanging fakes sleep.
constexpr auto kConverterPrompt = std::chrono::seconds(10);

// Text the built-in scan reads, for files that a fake converter gets.
std::string builtinPdf() { return makePdf({{"<< >>", "BT (Builtin words) Tj ET"}}); }
// What the scan makes of builtinPdf, with a space after the text. Seeing exactly this in a result
// means that the converter's output was not used.
const std::string kBuiltinText = "Builtin words ";

// A page in two columns, with a word hyphenated at a line end, ligature
// candidates and a letter beyond ASCII.
const std::vector<PdfLine> kLayoutLines = {
    {72, 720, "Quarterly file from the office of the café"},
    {72, 700, "An efficient inter-"},
    {72, 686, "national harvest"},
    {72, 600, "Left column alpha"},
    {72, 586, "left column beta"},
    {330, 600, "Right column gamma"},
    {330, 586, "right column delta"},
};

// The wanted words must be spelt as wordsOf gives them, which is lower case in the tables here.
// `missing` is cleared first, so one string can serve several calls and holds just the last call's
// gaps.
bool containsAll(const std::set<std::string>& words, const std::vector<std::string>& wanted, std::string& missing) {
  missing.clear();
  for (const std::string& word : wanted) {
    if (!words.count(word)) missing += word + " ";
  }
  return missing.empty();
}

class ConverterTest : public ::testing::Test {
 protected:
  // With a PDF library in use the converter would not run, and the expectations below would test
  // the wrong code.
  void SetUp() override {
    if (pdfTextAvailable()) GTEST_SKIP() << "a PDF library is installed; the converter is not used";
  }

  // gtest builds a new fixture object for each test, so tests can use the same file names without
  // meeting each other's files.
  TempDir dir;
};

class RealConverterTest : public ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    // GTEST_SKIP in the base class returns from that SetUp alone, so the skip has to be looked up
    // here before going on.
    if (IsSkipped()) return;
    if (installedConverter().empty()) GTEST_SKIP() << "pdftotext is not installed";
  }

  // Members are built before SetUp runs, so this is set even when no pdftotext was found and the
  // path is empty. SetUp then skips the test before anything uses it.
  ScopedPdfConverter converter{converterSettings(installedConverter())};
};

// The documents the tests make, their words, and whether the built-in scan
// finds those words as well.
struct Document {
  const char* name;
  std::string bytes;
  std::vector<std::string> words;
  bool builtinFindsThem;
};

std::vector<Document> documents() {
  const std::vector<PdfLine> report = {{72, 720, "Quarterly harvest report"}, {72, 700, "Orchard yields improved"}};
  const std::vector<std::string> reportWords = {"quarterly", "harvest", "report", "orchard", "yields", "improved"};
  // Text written as glyph codes needs the font's character map to be read. The built-in scan does
  // not find these words, so finding them shows that the converter did the work.
  const std::string glyphCoded = makePdfDocument({report, PdfFont::kGlyphCodes, /*deflate=*/true});
  std::string truncated = glyphCoded.substr(0, glyphCoded.rfind("xref"));
  return {
      {"uncompressed", makePdfDocument({report, PdfFont::kHelvetica, false}), reportWords, true},
      {"deflated", makePdfDocument({report, PdfFont::kHelvetica, true}), reportWords, true},
      {"subset font with a character map", glyphCoded, reportWords, false},
      {"encrypted without a user password", makePdfDocument({report, PdfFont::kHelvetica, true, /*encrypt=*/true}),
       reportWords, false},
      {"encrypted, subset font", makePdfDocument({report, PdfFont::kGlyphCodes, true, true}), reportWords, false},
      {"broken: no cross-reference table", truncated, reportWords, false},
      {"broken: not a PDF at all", "%PDF-1.4\n(Builtin words) garbage", {"builtin", "words"}, true},
  };
}

TEST_F(RealConverterTest, FindsTheWordsOfEveryKindOfDocument) {
  for (const Document& doc : documents()) {
    const std::string path = dir / "doc.pdf";
    writeFile(path, doc.bytes);
    std::string missing;
    EXPECT_TRUE(containsAll(wordsOf(pdfText(path, kPdfConverterPosixLimit)), doc.words, missing)) << doc.name << ": " << missing;
    // The same words must come through the general entry point, which is told the type by its
    // extension.
    EXPECT_TRUE(containsAll(wordsOf(extractContent(path, "pdf", "pdf", 0, kPdfConverterPosixLimit)), doc.words, missing)) << doc.name;
    // What the built-in scan alone makes of it.
    ScopedPdfConverter off{PdfConverterSettings{}};
    // Compared for equality, so the flag holds both ways: a scan that starts to find the words of
    // an encrypted file fails here too. The empty settings end with this turn of the loop, and the
    // next document gets the real converter again.
    EXPECT_EQ(containsAll(wordsOf(pdfText(path, kPdfConverterPosixLimit)), doc.words, missing), doc.builtinFindsThem) << doc.name;
  }
}

TEST_F(RealConverterTest, ADocumentWithoutTextGivesNoTextRatherThanNoise) {
  // A scanned page: one image, whose bytes happen to look like a string.
  const std::string pdf = writePdfDocument({
      {"<< /Type /Catalog /Pages 2 0 R >>", "", false},
      {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", false},
      {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
       "/Resources << /XObject << /Im1 5 0 R >> >> >>",
       "", false},
      {"<< >>", "q 400 0 0 100 72 600 cm /Im1 Do Q", true},
      {"<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
       "(\x91Zq\xE0)", true},
  });
  writeFile(dir / "scan.pdf", pdf);
  // A converter that succeeds without finding text has the last word. Falling back here would
  // store the image bytes as if they were words.
  EXPECT_EQ(pdfText(dir / "scan.pdf", kPdfConverterPosixLimit), "");
  ScopedPdfConverter off{PdfConverterSettings{}};
  EXPECT_NE(pdfText(dir / "scan.pdf", kPdfConverterPosixLimit), "");  // what the built-in scan would store
}

TEST_F(RealConverterTest, JoinsHyphenatedWordsFoldsLigaturesAndKeepsColumnsApart) {
  // Both columns have lines at heights 600 and 586, so reading straight across the page would put
  // "gamma" before "beta".
  writeFile(dir / "layout.pdf", makePdfDocument({kLayoutLines, PdfFont::kGlyphCodes, true}));
  const std::string text = pdfText(dir / "layout.pdf", kPdfConverterPosixLimit);
  std::string missing;
  // "inter-" at a line end and "national" on the next line must come out as one word, without the
  // hyphen.
  EXPECT_TRUE(containsAll(wordsOf(text), {"quarterly", "file", "office", "caf\u00E9", "efficient", "international"},
                          missing))
      << missing << "in:\n" << text;
  // Each column is read down before the next one starts.
  const size_t beta = text.find("beta");
  const size_t gamma = text.find("Right column gamma");
  ASSERT_NE(beta, std::string::npos) << text;
  ASSERT_NE(gamma, std::string::npos) << text;
  EXPECT_LT(beta, gamma) << text;
  EXPECT_LT(text.find("alpha"), beta) << text;
  EXPECT_LT(gamma, text.find("delta")) << text;
  EXPECT_TRUE(isValidUtf8(text));
}

TEST_F(RealConverterTest, StopsAtTheLimitOnACharacterBoundary) {
  writeFile(dir / "layout.pdf", makePdfDocument({kLayoutLines, PdfFont::kGlyphCodes, true}));
  const std::string whole = pdfText(dir / "layout.pdf", kPdfConverterPosixLimit);
  // Pins the byte offsets that the loop relies on: 'f' is byte 40, the two bytes of the accented
  // letter are 41 and 42, and the line feed is 43.
  ASSERT_EQ(whole.substr(40, 4), "f\u00E9\n");  // the first line ends in "caf\u00E9"
  // A limit of 41 ends before the accented letter and 43 just after it. 42 would split it, so the
  // text falls back to 41 bytes.
  for (const uint64_t limit : {1u, 10u, 40u, 41u, 42u, 43u, 60u}) {
    const std::string text = pdfText(dir / "layout.pdf", limit);
    EXPECT_EQ(text, whole.substr(0, limit == 42 ? 41 : limit)) << limit;  // never half of the "\u00E9"
  }
  std::string out;
  // With no room for text there is nothing to convert, and that counts as a failed conversion.
  // pdfText gives an empty string for it.
  EXPECT_FALSE(convertPdfToText(dir / "layout.pdf", 0, out));
  EXPECT_EQ(pdfText(dir / "layout.pdf", 0), "");
}

TEST_F(RealConverterTest, TheLibraryFlagSaysNothingOfTheConverter) {
  // The preview re-extracts only when the library is usable.
  EXPECT_FALSE(pdfTextAvailable());
}

TEST_F(RealConverterTest, NeverTakesAFileNameForAnOption) {
  // In glyph codes again, so that a fallback to the built-in scan could not find "orchard" and
  // hide a misread file name.
  const std::string bytes = makePdfDocument({{{72, 720, "Hidden orchard"}}, PdfFont::kGlyphCodes, true});
  // The leading dashes would be taken for options or standard input, and the last name would run
  // commands if a shell ever saw it.
  const char* names[] = {"-h.pdf", "--help.pdf", "-", "-layout", "a $(touch pwned) `touch pwned` 'q' \"d\".pdf"};
  for (const char* name : names) {
    writeFile(dir / name, bytes);
    EXPECT_TRUE(wordsOf(pdfText(dir / name, kPdfConverterPosixLimit)).count("orchard")) << name;
    // An absolute path starts with a slash and hides the leading dash. From inside the folder the
    // bare name is passed, with the dash in front.
    ScopedCurrentDir cwd(dir.path());
    EXPECT_TRUE(wordsOf(pdfText(name, kPdfConverterPosixLimit)).count("orchard")) << name << " (relative)";
  }
  // The current folder was this one during the relative calls, so a command run from the file name
  // would have left its file here.
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(RealConverterTest, ManyFilesInParallel) {
  const std::vector<Document> docs = documents();
  std::vector<std::string> paths;
  std::vector<std::string> expected;
  for (size_t i = 0; i < docs.size(); ++i) {
    paths.push_back(dir / ("doc" + std::to_string(i) + ".pdf"));
    writeFile(paths.back(), docs[i].bytes);
    // Made one at a time before any thread starts, as the measure for the parallel runs.
    expected.push_back(pdfText(paths.back(), kPdfConverterPosixLimit));
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // One slot for each thread, so counting needs no lock. The slots are read after the join.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < paths.size(); ++i) {
          // Threads start at different documents, so unlike conversions overlap: thread 3 begins
          // with the fourth document. With seven documents, thread 7 begins with the first again.
          const size_t pick = (i + static_cast<size_t>(t)) % paths.size();
          wrong[static_cast<size_t>(t)] += pdfText(paths[pick], kPdfConverterPosixLimit) != expected[pick];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
  // After 168 parallel conversions no child may be left, whether running or waiting to be reaped.
  EXPECT_EQ(childProcessCount(), 0);
}

TEST_F(RealConverterTest, ReadsADocumentExportedByTheOfficeSuite) {
  if (officeSuite().empty()) GTEST_SKIP() << "the office suite is not installed";
  // Two columns, justified and hyphenated at soft hyphens, words that the
  // fonts draw with ligatures, and ligature characters in the text itself.
  writeFile(dir / "letter.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:style style:name="Columns" style:family="section"><style:section-properties>
  <style:columns fo:column-count="2" fo:column-gap="0.5in"/></style:section-properties></style:style>
 <style:style style:name="Narrow" style:family="paragraph">
  <style:paragraph-properties fo:text-align="justify"/>
  <style:text-properties fo:font-size="11pt" fo:language="en" fo:country="US" fo:hyphenate="true"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Quarterly findings of the office: an efficient and affluent workflow for the final file.</text:p>
<text:p>Literal ligatures: &#xFB01;nancial &#xFB02;oor o&#xFB00;er e&#xFB03;cient ba&#xFB04;e.</text:p>
<text:section text:style-name="Columns" text:name="Columns">
<text:p text:style-name="Narrow">Leftcolumn starts here. The extraordinarily comprehensive internationalization
of incomprehensibilities characterizes counterrevolutionary electroencephalography. Super&#xAD;cali&#xAD;fragi&#xAD;listic&#xAD;expi&#xAD;ali&#xAD;docious
words like anti&#xAD;dis&#xAD;establish&#xAD;ment&#xAD;arian&#xAD;ism break with soft hyphens. Leftcolumn ends with pineapple.</text:p>
<text:p text:style-name="Narrow">Rightcolumn begins with watermelon. Another paragraph about hydroelectricity and
thermodynamics keeps the justification narrow. Rightcolumn ends with kiwifruit.</text:p>
</text:section>
</office:text></office:body></office:document>
)");
  const std::string pdf = exportWithOfficeSuite(dir / "letter.fodt", dir.path());
  ASSERT_FALSE(pdf.empty()) << "the office suite did not export the document";
  const std::string text = pdfText(pdf, kPdfConverterPosixLimit);
  std::string missing;
  // "financial", "floor", "offer" and "baffle" are written with ligature characters in the source
  // and must be folded to plain letters. The two longest words hold soft hyphens, which must be
  // gone wherever the lines broke.
  EXPECT_TRUE(containsAll(wordsOf(text),
                          {"quarterly", "findings", "office", "efficient", "affluent", "workflow", "final", "file",
                           "financial", "floor", "offer", "baffle", "extraordinarily", "internationalization",
                           "incomprehensibilities", "electroencephalography", "supercalifragilisticexpialidocious",
                           "antidisestablishmentarianism", "pineapple", "watermelon", "hydroelectricity", "kiwifruit"},
                          missing))
      << missing << "in:\n" << text;
  // "pineapple" ends the first column and "watermelon" stands near the top of the second, so this
  // order shows that the columns were read one after the other.
  EXPECT_LT(text.find("pineapple"), text.find("watermelon")) << text;
}

// A fake converter and what pdfText must give with it.
struct FakeCase {
  const char* name;
  // The body of a shell script. Its fourth argument, "$4", names the input to read.
  std::string body;
  std::string expected;
};

TEST_F(ConverterTest, FallsBackToTheBuiltInScanWhenTheConverterFails) {
  // Output counts only after a clean exit: "partial" is dropped on failure, crash or time-out and
  // the built-in scan answers instead. A clean exit with nothing but whitespace is an answer too,
  // and gives an empty text. The hanging scripts use exec, so the sleep takes over the shell's
  // process and killing that one process ends it. The one that closes its output shows that the
  // end of output is not taken for the end of the child.
  const FakeCase cases[] = {
      {"converts", "printf 'Converted words\\f'", "Converted words\n"},
      {"reads the checked file through its input", "head -c 8 \"$4\"", "%PDF-1.4"},
      {"fails", "printf 'partial'; exit 1", kBuiltinText},
      {"crashes", "printf 'partial'; kill -SEGV $$", kBuiltinText},
      {"no text layer: only page breaks", "printf ' \\n\\f\\n'", ""},
      {"no text layer: nothing", "exit 0", ""},
      {"hangs", "exec sleep 60", kBuiltinText},
      {"hangs after some output", "printf 'partial\\n'; exec sleep 60", kBuiltinText},
      {"closes its output and hangs", "exec sleep 60 >&-", kBuiltinText},
      {"outgrows its memory", "x=$(head -c 200000000 /dev/zero | tr '\\0' a); printf 'survived'", kBuiltinText},
  };
  writeFile(dir / "doc.pdf", builtinPdf());
  for (const FakeCase& c : cases) {
    PdfConverterSettings settings = converterSettings(writeFakeConverter(dir, "fake", c.body), kShortTimeLimitMs);
    // 64 MiB, well below the 200,000,000 bytes that the last script tries to hold in a variable,
    // yet enough for the shells of the other cases.
    settings.memoryLimitBytes = 64u << 20;
    ScopedPdfConverter fake(settings);
    const auto start = Clock::now();
    EXPECT_EQ(pdfText(dir / "doc.pdf", kPdfConverterPosixLimit), c.expected) << c.name;
    EXPECT_LT(Clock::now() - start, kConverterPrompt) << c.name;
    // Checked after each case, so that a child left behind is blamed on the script that caused it.
    EXPECT_EQ(childProcessCount(), 0) << c.name;
  }
  // A program that cannot be started is treated like one that fails.
  ScopedPdfConverter missing(converterSettings(dir / "no-such-converter"));
  EXPECT_EQ(pdfText(dir / "doc.pdf", kPdfConverterPosixLimit), kBuiltinText);
  // Set while the one above is still in force. The two are undone in reverse order at the end of
  // the test.
  ScopedPdfConverter off{PdfConverterSettings{}};
  EXPECT_EQ(pdfText(dir / "doc.pdf", kPdfConverterPosixLimit), kBuiltinText);
}

TEST_F(ConverterTest, StopsAnEndlessConverterOnceItHasEnough) {
  // No short time limit is given, so the text limit has to end the run. A time-out would bring the
  // built-in text, which the comparison below rejects.
  ScopedPdfConverter fake(converterSettings(writeFakeConverter(dir, "fake", "exec yes 'caf\u00E9 words'")));
  writeFile(dir / "doc.pdf", builtinPdf());
  // Built longer than the largest limit used, so each result can be compared with a prefix of it.
  std::string endless;
  while (endless.size() < 200000) endless += "caf\u00E9 words\n";
  for (const uint64_t limit : {1u, 4u, 1000u, 100000u}) {
    const auto start = Clock::now();
    const std::string text = pdfText(dir / "doc.pdf", limit);
    EXPECT_LT(Clock::now() - start, kConverterPrompt);
    EXPECT_LE(text.size(), limit);
    // A line takes 12 bytes, and 4, 1000 and 100000 all leave a remainder of 4, between the two
    // bytes of the accented letter. These results are therefore one byte short of the limit.
    EXPECT_GE(text.size() + 1, limit);
    EXPECT_EQ(text, endless.substr(0, text.size())) << limit;
    EXPECT_TRUE(isValidUtf8(text)) << limit;
  }
  EXPECT_EQ(childProcessCount(), 0);
}

TEST_F(ConverterTest, NeverReadsLinksFifosOrFolders) {
  // Were it run, this converter would answer for any input it got.
  ScopedPdfConverter fake(converterSettings(writeFakeConverter(dir, "fake", "cat \"$4\" >/dev/null; echo ran")));
  writeFile(dir / "real.pdf", builtinPdf());
  fs::create_symlink(dir / "real.pdf", dir / "link.pdf");
  fs::create_directory(dir / "folder.pdf");
  ChildSpec mkfifo;
  mkfifo.argv = {"mkfifo", dir / "fifo.pdf"};
  ChildProcess made;
  // The exit code is asked for after the wait, once the child has ended. Without the FIFO the loop
  // below would test a missing file twice.
  ASSERT_TRUE(made.start(mkfifo) && made.wait() && made.exitCode() == 0);
  for (const char* name : {"link.pdf", "folder.pdf", "fifo.pdf", "missing.pdf"}) {
    const auto start = Clock::now();
    // Empty, not the built-in text: the link leads to a readable PDF, so neither the converter nor
    // the fallback may follow it. The time check catches a blocking open of the FIFO.
    EXPECT_EQ(pdfText(dir / name, kPdfConverterPosixLimit), "") << name;
    EXPECT_LT(Clock::now() - start, kConverterPrompt) << name;
    std::string out;
    EXPECT_FALSE(convertPdfToText(dir / name, kPdfConverterPosixLimit, out)) << name;
  }
  writeFile(dir / "empty.pdf", "");
  // An empty file gives no text, and not "ran" either.
  EXPECT_EQ(pdfText(dir / "empty.pdf", kPdfConverterPosixLimit), "");
  // The control: for an ordinary file the same script does answer, so the empty results above do
  // not come from a broken script.
  EXPECT_EQ(pdfText(dir / "real.pdf", kPdfConverterPosixLimit), "ran\n");
}

TEST_F(ConverterTest, HangingConvertersInParallelAllGiveUpInTime) {
  ScopedPdfConverter fake(converterSettings(writeFakeConverter(dir, "fake", "exec sleep 60"), kShortTimeLimitMs));
  constexpr int kThreads = 8;
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int t = 0; t < kThreads; ++t) {
    const std::string path = dir / ("doc" + std::to_string(t) + ".pdf");
    writeFile(path, builtinPdf());
    // The path and the number belong to this turn of the loop and are copied. The results vector
    // keeps its size, so a reference to it stays valid, and each thread writes its own slot.
    threads.emplace_back([&results, path, t] { results[static_cast<size_t>(t)] = pdfText(path, kPdfConverterPosixLimit); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LT(Clock::now() - start, kConverterPrompt);
  // After the time-out every thread still gets the fallback text, not an empty one.
  for (const std::string& text : results) EXPECT_EQ(text, kBuiltinText);
  EXPECT_EQ(childProcessCount(), 0);
}

TEST_F(ConverterTest, SettingsChangeForTheWholeProcess) {
  // This fixture sets no converter of its own, so these are the settings the process started with,
  // unless a test before it left others behind.
  const PdfConverterSettings before = pdfConverterSettings();
  {
    // The path need not exist, since settings are stored here and nothing is started.
    ScopedPdfConverter fake(converterSettings("/opt/converter", 1234));
    EXPECT_EQ(pdfConverterSettings().program, "/opt/converter");
    EXPECT_EQ(pdfConverterSettings().timeLimitMs, 1234);
    EXPECT_EQ(pdfConverterSettings().memoryLimitBytes, kPdfConverterMemoryLimit);
  }
  EXPECT_EQ(pdfConverterSettings().program, before.program);
  // The default is the installed pdftotext, found in PATH.
  EXPECT_EQ(before.program, installedConverter());
}

TEST_F(ConverterTest, TheConverterDiesWithTheProcessThatStartedIt) {
  // The stand-in writes its process id, then sleeps as that process.
  const std::string pidFile = dir / "converter.pid";
  // The id goes to a temporary name and is then moved into place, so a reader never sees a
  // half-written file. exec keeps the process id, so the number stays valid for the sleep.
  const std::string converter = writeFakeConverter(
      dir, "fake", "echo $$ >'" + pidFile + ".tmp' && mv '" + pidFile + ".tmp' '" + pidFile + "'; exec sleep 300");
  writeFile(dir / "doc.pdf", builtinPdf());
  // Has to be in place before the scanner dies. A process can wait just for its own children, and
  // without this the orphan would go elsewhere and its end status would be lost.
  const ScopedSubreaper adopter;  // the orphaned converter comes to this process
  ChildSpec spec;
  // A separate program does the conversion, because the process that gets killed must not be the
  // test itself.
  spec.argv = {TARNWICK_CONVERT_ONE_PDF, converter, dir / "doc.pdf"};
  ChildProcess scanner;
  ASSERT_TRUE(scanner.start(spec));
  // Waits until the converter is known to run. Killing the scanner earlier could leave no
  // converter to observe, and the test would show nothing.
  const pid_t stillConverting = awaitPidFile(pidFile);
  ASSERT_GT(stillConverting, 0);
  scanner.kill();  // SIGKILL: no destructor, no cleanup of its own runs
  ASSERT_TRUE(scanner.wait());
  const int status = awaitEnd(stillConverting);
  // A sleep that ran its full 300 s would exit normally, so an end by SIGKILL shows that the
  // converter was taken down with its parent.
  EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
