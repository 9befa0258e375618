/*
 * Checks text extraction from XML and office archives, and the listing of ZIP entry names, mostly
 * through tables of input and expected text. The XML tests compare a builder fed in pieces with a
 * plain multi-pass model kept here. The archive tests build ZIP bytes in memory, then write them
 * to a temporary folder or pass them straight on, and compare the result. Ordinary archives come
 * from makeZip, damaged or unusual ones from entries edited before makeRawZip joins them. Failure
 * shows as an empty string or a skipped part, so damaged entries are followed by a good one whose
 * text must still appear.
 */
#include "extract/office_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "extract/xml_text.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

// 256 KiB, far more than the small fixtures hold, so it cuts nothing unless a test builds a
// document to fill it.
constexpr uint64_t kOfficeTextLimit = 262144;

TEST(XmlToText, StripsMarkupDecodesEntitiesFoldsWhitespace) {
  struct Case {
    const char* xml;
    uint64_t maxLen;
    const char* expected;
  };
  // Entities are decoded one kind after another, with &amp; first. That is why "&amp;lt;" ends as
  // "<", while "&amp;amp;" ends as "&amp;": the ampersand just produced is not looked at again in
  // the same pass. Numeric references such as "&#233;" stay as they are.
  const Case cases[] = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r></w:p>", 100, " Hello "},
      {"<t>A &amp;lt; B</t>", 100, " A < B "},
      {"caf&#233; &amp;amp; &quot;q&quot; &apos;s&apos; &gt;", 100, "caf&#233; &amp; \"q\" 's' >"},
      {"<a>split</a><b>word</b>", 100, " split word "},     // every tag boundary is a space
      {"\t a\r\n\n b \t", 100, " a b "},                     // runs of whitespace, also at the ends
      {"x > y", 100, "x y"},                                  // '>' outside a tag is dropped
      {"<unclosed tag text", 100, " "},
      {"<a/>", 100, " "},
      {"", 100, ""},
      {"<a>abcdefghijklmnopqrstuvwxyz", 10, " abcdefghi"},  // the walk stops past 10, then the cut
      {"&amp;&amp;&amp;", 4, "&"},                            // the walk stops at "&amp;", then decodes
      {"abc", 0, ""},
      // Tags and whitespace take no room of their own: only text fills the
      // limit.
      {"<a/><b/><c/><d/><e/><f/>word", 5, " word"},
      {"a                    b", 3, "a b"},
      {"<p><r><t>one</t></r></p><p><r><t>two</t></r></p>", 8, " one two"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlToText(c.xml, c.maxLen), c.expected) << c.xml << " / " << c.maxLen;
}

// The whole part in passes: every tag a space, whitespace folded, the walk's
// stop just after the first text byte that takes the text past maxLen,
// entities, the cut. The streaming builder must give the same text however
// the bytes are split.
std::string referenceXmlToText(const std::string& xml, uint64_t maxLen) {
  // A '<' inside an open tag adds one more space, which the next pass folds away. A tag that is
  // not closed swallows the rest of the input and leaves just its space.
  std::string raw;
  bool inTag = false;
  for (const char c : xml) {
    if (c == '<') {
      raw.push_back(' ');
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      raw.push_back(c);
    }
  }
  // Folding runs over the tag spaces and the real whitespace together, so "a </t> <t>b" has a
  // single space between the letters. Starting with inSpace false keeps one space at the very
  // front.
  std::string text;
  bool inSpace = false;
  for (const char c : raw) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space) text.push_back(c);
    if (space && !inSpace) text.push_back(' ');
    inSpace = space;
  }
  // A space at or past maxLen does not stop the walk, the next text byte does, and that byte is
  // kept. With maxLen 4, "&amp;&amp;" stops at index 4, the ';', so the entity is whole and
  // decodes to "&".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' && i >= maxLen) {
      text.resize(i + 1);
      break;
    }
  }
  // The order matters: &amp; has to come first, or "&amp;lt;" would end as "&lt;" instead of "<".
  const std::pair<std::string, std::string> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  for (const auto& [name, value] : entities) {
    // The search goes on one byte after the replacement, which is one byte long itself, so a
    // decoded character never starts a match in its own pass.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      text.replace(at, name.size(), value);
    }
  }
  // Decoding shortens the text, so the cut comes last. An entity that the walk broke off stays as
  // it is: "x&amp;" with maxLen 3 becomes "x&am" in the walk and "x&a" here.
  return text.substr(0, maxLen);
}

TEST(XmlToText, StreamingMatchesTheByteWalkForAnySplit) {
  // A fixed seed gives the same 2000 inputs on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Holds the letters of all five entity names along with '&' and ';', so that whole and broken
  // entities turn up by chance among tags and whitespace.
  const std::string alphabet = "<>&;amplgtquos \t\nxy";
  for (int round = 0; round < 2000; ++round) {
    std::string xml(random() % 60, ' ');
    for (char& c : xml) c = alphabet[random() % alphabet.size()];
    // Inputs have up to 59 bytes and limits go up to 39, so the limit falls inside the text in
    // many rounds and beyond it in others.
    const uint64_t maxLen = random() % 40;
    XmlTextBuilder builder(maxLen);
    size_t i = 0;
    while (i < xml.size()) {
      // Pieces of 1 to 7 bytes cut through tags, whitespace runs and entities, the longest of
      // which has 6 bytes. The last piece may be shorter, since substr stops at the end.
      const size_t n = 1 + random() % 7;
      // Once feed returns false the rest of the input is withheld, and finish must still give the
      // full expected text. Stopping too early would therefore show as a mismatch.
      if (!builder.feed(std::string_view(xml).substr(i, n))) break;
      i += n;
    }
    ASSERT_EQ(builder.finish(), referenceXmlToText(xml, maxLen)) << xml << " / " << maxLen;
  }
}

// The extension serves twice, as the ending of the file name and as the argument that selects
// which parts are read.
struct OfficeCase {
  const char* name;
  const char* ext;
  std::vector<ZipEntry> entries;
  std::string expected;
};

TEST(OfficeText, ReadsTheTextPartsOfEachFormat) {
  // Each part that is read adds its text and then a line feed, in the order of the archive. Parts
  // that are passed over, such as styles, relationships and themes, add nothing, not even the line
  // feed, so one part too many shows in the result.
  const OfficeCase cases[] = {
      {"docx",
       "docx",
       {{"[Content_Types].xml", "<Types>types</Types>"},
        {"word/document.xml", "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"},
        {"word/styles.xml", "<s>styles</s>"},
        {"word/header1.xml", "<h>head</h>"},
        {"word/footer2.xml", "<f>foot</f>"},
        {"word/footnotes.xml", "<n>fn</n>"},
        {"word/endnotes.xml", "<n>en</n>"},
        {"word/document.xml.rels", "<r>rels</r>"}},
       " Hello \n head \n foot \n fn \n en \n"},
      {"xlsx",
       "xlsx",
       {{"xl/workbook.xml", "<wb>book</wb>"},
        {"xl/_rels/workbook.xml.rels", "<r>rels</r>"},
        {"xl/theme/theme1.xml", "<t>theme</t>"},
        {"xl/sharedStrings.xml", "<si><t>shared</t></si>"},
        {"xl/worksheets/sheet1.xml", "<c><v>42</v></c>"},
        {"docProps/app.xml", "<a>app</a>"}},
       " book \n shared \n 42 \n"},
      {"pptx",
       "pptx",
       {{"ppt/presentation.xml", "<p>pres</p>"},
        {"ppt/slides/slide1.xml", "<a:t>Slide</a:t>"},
        {"ppt/slides/_rels/slide1.xml.rels", "<r>rels</r>"},
        {"ppt/notesSlides/notesSlide1.xml", "<a:t>Notes</a:t>"}},
       " Slide \n Notes \n"},
      {"odt",
       "odt",
       {{"mimetype", "application/vnd.oasis.opendocument.text", false},
        {"meta.xml", "<m>meta</m>"},
        {"content.xml", "<text:p>Body</text:p>"},
        {"styles.xml", "<s>styles</s>"}},
       " Body \n"},
      {"ods", "ods", {{"content.xml", "<table:table-cell>7</table:table-cell>"}}, " 7 \n"},
      {"odp", "odp", {{"content.xml", "<draw:page>Page</draw:page>"}}, " Page \n"},
      {"order of the directory, not of names",
       "pptx",
       {{"ppt/slides/slide2.xml", "<a>two</a>"}, {"ppt/slides/slide1.xml", "<a>one</a>"}},
       " two \n one \n"},
      {"names compared as stored", "docx", {{"Word/Document.xml", "<a>x</a>"}}, ""},
      {"empty part adds a line feed", "odt", {{"content.xml", ""}}, "\n"},
      {"markup-only part adds a space", "docx", {{"word/document.xml", "<w:body/>"}}, " \n"},
      {"stored entries too", "docx", {{"word/document.xml", "<t>stored</t>", false}}, " stored \n"},
      {"not an office extension", "zip", {{"content.xml", "<a>x</a>"}}, ""},
  };
  TempDir dir;
  for (const OfficeCase& c : cases) {
    const std::string path = dir / (std::string("f.") + c.ext);
    writeFile(path, makeZip(c.entries));
    EXPECT_EQ(officeText(native(path), native(c.ext), kOfficeTextLimit), c.expected) << c.name;
  }
}

TEST(OfficeText, LimitCutsThePartAndStopsTheWalk) {
  TempDir dir;
  // The first part gives a space and 100 letters. The limit of 10 keeps the space and nine
  // letters, and the line feed comes on top. The second part leaves no trace, not even an empty
  // line.
  writeFile(dir / "a.docx", makeZip({{"word/document.xml", "<a>" + std::string(100, 'x')},
                                     {"word/footer1.xml", "<a>more</a>"}}));
  EXPECT_EQ(officeText(native(dir / "a.docx"), native("docx"), 10), " " + std::string(9, 'x') + "\n");
  // Room left for the second part is what the first did not use.
  writeFile(dir / "b.docx", makeZip({{"word/document.xml", "<a>ab</a>"}, {"word/footer1.xml", "<a>more text</a>"}}));
  // The line feed between parts counts: " ab " and its line feed use 5 of the 10 bytes, which
  // leaves 5 for " more". The final line feed then goes past the limit.
  EXPECT_EQ(officeText(native(dir / "b.docx"), native("docx"), 10), " ab \n more\n");
}

// A word-processing document of `elements` empty elements (bookmarks,
// proofing marks, empty runs), then `words` runs of one numbered word each.
std::string manyElementsDocument(int elements, int words) {
  std::string xml = "<w:document><w:body><w:p>";
  // An empty element takes 6 bytes and a word run 32, so this reserve avoids repeated copying
  // while millions of pieces are appended.
  xml.reserve(static_cast<size_t>(elements) * 6 + static_cast<size_t>(words) * 40);
  for (int i = 0; i < elements; ++i) xml += "<w:r/>";
  // Counting from 100000 keeps each word at ten bytes for up to 900,000 words. The size sums in
  // the test below depend on that fixed width.
  for (int i = 0; i < words; ++i) xml += "<w:r><w:t>word" + std::to_string(100000 + i) + "</w:t></w:r>";
  xml += "</w:p></w:body></w:document>";
  return makeZip({{"word/document.xml", xml}});
}

TEST(OfficeText, TagsNeverUseUpTheTextLimit) {
  TempDir dir;
  // Two million elements before the first word: all of the words are text
  // well within the limit.
  writeFile(dir / "marks.docx", manyElementsDocument(2000000, 1000));
  const std::string marks = officeText(native(dir / "marks.docx"), native("docx"), kOfficeTextLimit);
  // All the empty elements fold into the single space before the first word.
  EXPECT_NE(marks.find(" word100000 word100001 "), std::string::npos);
  EXPECT_NE(marks.find(" word100999 \n"), std::string::npos);
  // A thousand words of 11 bytes, space included, come to about 11,000 bytes. Spaces left over
  // from the elements would push the size far past this bound.
  EXPECT_LT(marks.size(), 20000u);

  // Two million elements around 500,000 words: the text fills the limit
  // with words, four tags each taking nothing.
  writeFile(dir / "words.docx", manyElementsDocument(0, 500000));
  const std::string words = officeText(native(dir / "words.docx"), native("docx"), kOfficeTextLimit);
  EXPECT_EQ(words.size(), kOfficeTextLimit + 1);  // the limit and the part's line feed
  const size_t wordBytes = std::string(" word100000").size();
  // 262144 / 11 is 23831 whole words, so the last whole one is word123830. The remaining 3 bytes
  // hold the start of the next word.
  EXPECT_NE(words.find(" word" + std::to_string(100000 + kOfficeTextLimit / wordBytes - 1)), std::string::npos);
}

TEST(OfficeText, UnreadableFilesAndEntries) {
  TempDir dir;
  // Placed after each damaged entry: its text shows that the reader went on instead of giving up
  // on the archive.
  const RawZipEntry good = rawZipEntry("word/header1.xml", "<h>kept</h>", true);
  RawZipEntry badCrc = rawZipEntry("word/document.xml", "<t>bad crc</t>", true);
  // The data still inflates without error, so the checksum alone gives the damage away.
  badCrc.crc ^= 1;
  RawZipEntry truncated = rawZipEntry("word/document.xml", "<t>" + std::string(5000, 'q') + "</t>", true);
  truncated.data.resize(truncated.data.size() / 2);
  RawZipEntry bzip2 = rawZipEntry("word/document.xml", "<t>bzip2</t>", false);
  bzip2.method = 12;
  RawZipEntry encrypted = rawZipEntry("word/document.xml", "<t>secret</t>", false);
  encrypted.flags = 1;
  RawZipEntry corruptDeflate = rawZipEntry("word/document.xml", "<t>corrupt</t>", true);
  // With all bits set, the first deflate block has the reserved block type, so inflating fails at
  // once.
  corruptDeflate.data = std::string("\xFF\xFF\xFF\xFF", 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // The last row is the control: the same helpers without damage give both texts, so the missing
  // text in the rows above comes from the damage.
  const Case cases[] = {
      {"not a zip", "PK\x03\x04 but nothing more", ""},
      {"empty file", "", ""},
      {"bad checksum skipped", makeRawZip({badCrc, good}), " kept \n"},
      {"truncated deflate data skipped", makeRawZip({truncated, good}), " kept \n"},
      {"corrupt deflate data skipped", makeRawZip({corruptDeflate, good}), " kept \n"},
      {"unsupported method skipped", makeRawZip({bzip2, good}), " kept \n"},
      {"encrypted entry skipped", makeRawZip({encrypted, good}), " kept \n"},
      {"hand-built archive reads", makeRawZip({rawZipEntry("word/document.xml", "<t>raw</t>", false), good}),
       " raw \n kept \n"},
  };
  for (const Case& c : cases) {
    writeFile(dir / "f.docx", c.bytes);
    EXPECT_EQ(officeText(native(dir / "f.docx"), native("docx"), kOfficeTextLimit), c.expected) << c.name;
  }
  EXPECT_EQ(officeText(native(dir / "missing.docx"), native("docx"), kOfficeTextLimit), "");
  EXPECT_EQ(officeText(native(dir.path()), native("docx"), kOfficeTextLimit), "");  // a folder
}

TEST(ZipEntryNames, ListsNamesAsStored) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    uint64_t limit;
    std::string expected;
  };
  // Names are listed whole, not cut. With a limit of 3, "abcdef" and its line feed already take 7
  // bytes, so the listing ends before "next".
  const Case cases[] = {
      {"files and folders", {{"a.txt", "x"}, {"dir/", ""}}, kOfficeTextLimit, "a.txt\ndir/\n"},
      {"UTF-8 names", {{"r\xC3\xA9sum\xC3\xA9.txt", "x"}}, kOfficeTextLimit, "r\xC3\xA9sum\xC3\xA9.txt\n"},
      {"other bytes unconverted", {{"caf\xE9.txt", "x"}, {"\x81\x82.bin", "y"}}, kOfficeTextLimit, "caf\xE9.txt\n\x81\x82.bin\n"},
      {"the last name may pass the limit", {{"abcdef", "x"}, {"next", "y"}}, 3, "abcdef\n"},
      {"empty archive", {}, kOfficeTextLimit, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / "f.zip", makeZip(c.entries));
    EXPECT_EQ(zipEntryNames(native(dir / "f.zip"), c.limit), c.expected) << c.name;
  }
  writeFile(dir / "bad.zip", "not a zip at all");
  EXPECT_EQ(zipEntryNames(native(dir / "bad.zip"), kOfficeTextLimit), "");
  EXPECT_EQ(zipEntryNames(native(dir / "missing.zip"), kOfficeTextLimit), "");
}

TEST(ZipEntryNames, DirectoryForms) {
  const RawZipEntry a = rawZipEntry("word/document.xml", "<t>sixty-four</t>", true);
  const RawZipEntry b = rawZipEntry("b.txt", "b", false);
  // A ZIP ends with the two-byte, little-endian length of its comment. The low byte becomes 7, the
  // length of the word appended next, so that the record matches the file's new end.
  std::string commented = makeRawZip({a, b});
  commented[commented.size() - 2] = 7;  // comment length
  commented += "comment";
  std::string brokenRecord = makeRawZip({a, b});
  // Spoils the signature of the first directory record. The second record is intact, yet b.txt
  // must not be listed either.
  brokenRecord[brokenRecord.find("PK\x01\x02", 0) + 2] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    std::string names;
    std::string text;  // as a docx
  };
  const Case cases[] = {
      {"ZIP64 end record", makeRawZip({a, b}, /*zip64=*/true), "word/document.xml\nb.txt\n", " sixty-four \n"},
      {"archive comment", commented, "word/document.xml\nb.txt\n", " sixty-four \n"},
      {"a broken record spoils the whole directory", brokenRecord, "", ""},
      {"name up to a zero byte", makeRawZip({rawZipEntry(std::string("nul\0tail", 8), "x", false)}), "nul\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zipEntryNamesOfBytes(c.bytes, kOfficeTextLimit), c.names) << c.name;
    EXPECT_EQ(officeTextOfBytes(c.bytes, native("docx"), kOfficeTextLimit), c.text) << c.name;
  }
}

TEST(ZipEntryNames, HugeDirectoriesAreListedButNotOpenedAsDocuments) {
  // More entries than a ZIP without ZIP64 records can hold.
  std::vector<RawZipEntry> many;
  // An empty part that is read adds a line feed, as the odt case above shows. The empty result
  // expected below therefore means that no part was read.
  for (int i = 0; i < 70000; ++i) many.push_back(rawZipEntry("word/header" + std::to_string(i) + ".xml", "", false));
  const std::string manyZip = makeRawZip(many);
  // The names take well over a megabyte, so the usual limit would cut the list before the count.
  const std::string names = zipEntryNamesOfBytes(manyZip, 64 << 20);
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 70000);
  EXPECT_EQ(names.substr(0, 22), "word/header0.xml\nword/");
  EXPECT_EQ(officeTextOfBytes(manyZip, native("docx"), kOfficeTextLimit), "");

  // Directory records padded with thousands of empty extra-field records.
  std::string extra;
  // A record is a two-byte id and a zero two-byte length. 16,000 of them make 64,000 bytes, just
  // under the 65,535 that a 16-bit extra-field length can hold. The explicit 4 keeps the zero
  // bytes in the string.
  for (int i = 0; i < 16000; ++i) extra += std::string("\x99\x99\0\0", 4);
  std::vector<RawZipEntry> padded;
  for (int i = 0; i < 8; ++i) {
    padded.push_back(rawZipEntry("word/footer" + std::to_string(i) + ".xml", "<t>padded</t>", false));
    padded.back().centralExtra = extra;
  }
  const std::string paddedZip = makeRawZip(padded);
  EXPECT_EQ(zipEntryNamesOfBytes(paddedZip, kOfficeTextLimit).substr(0, 17), "word/footer0.xml\n");
  // The entries themselves are sound and hold text, so the empty result comes from the padded
  // directory.
  EXPECT_EQ(officeTextOfBytes(paddedZip, native("docx"), kOfficeTextLimit), "");
}

TEST(ZipEntryNames, ArchiveLongerThanTheBudgetDoesNotOpen) {
  // The central directory lies beyond the first 32 MiB that are read.
  TempDir dir;
  // Stored, not deflated: repeated letters would shrink to a few kilobytes and the directory would
  // lie within the budget. The same bytes passed from memory are listed in full.
  const std::string big = makeZip({{"big.bin", std::string((32 << 20) + 100, 'z'), false}, {"small.txt", "s"}});
  writeFile(dir / "big.zip", big);
  EXPECT_EQ(zipEntryNames(native(dir / "big.zip"), kOfficeTextLimit), "");
  EXPECT_EQ(zipEntryNamesOfBytes(big, kOfficeTextLimit), "big.bin\nsmall.txt\n");
}

}  // namespace
