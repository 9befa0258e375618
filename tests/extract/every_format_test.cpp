// One file of each format the readers know, through the extraction entry:
// each must give a word of its text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

// Files are written to disk first and then read with the extension and kind a caller would pass,
// so the choice of reader is tested together with the reader itself.
TEST(EveryFormat, EachFileGivesAWordOfItsText) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string kind;  // as the scanner labels it
    std::string bytes;
    std::string word;
  };
  // The word sits where the format's reader looks: for the zip in an entry's name, for the mail in
  // a header. In old.doc the text follows six bytes, an even offset, so its UTF-16 units line up
  // for the strings reader.
  std::vector<Case> cases = {
      {"report.docx", "document", makeOfficeFile("docx", "<w:t>Tangerine</w:t>"), "Tangerine"},
      {"budget.xlsx", "spreadsheet", makeOfficeFile("xlsx", "<si><t>Quince</t></si>"), "Quince"},
      {"slides.pptx", "presentation", makeOfficeFile("pptx", "<a:t>Persimmon</a:t>"), "Persimmon"},
      {"letter.odt", "document", makeOfficeFile("odt", "<text:p>Kumquat</text:p>"), "Kumquat"},
      {"sheet.ods", "spreadsheet", makeOfficeFile("ods", "<text:p>Loquat</text:p>"), "Loquat"},
      {"deck.odp", "presentation", makeOfficeFile("odp", "<text:p>Medlar</text:p>"), "Medlar"},
      {"bundle.zip", "archive", makeZip({{"notes/Rambutan.txt", "x"}}), "Rambutan"},
      {"paper.pdf", "pdf", makePdf({{"<< /Filter /FlateDecode >>", zlibCompress("BT (Durian) Tj ET")}}), "Durian"},
      {"message.eml", "email", "From: a@example.org\r\nSubject: Feijoa\r\n\r\nBody\r\n", "Feijoa"},
      {"old.doc", "document", std::string("\xD0\xCF\x11\xE0\0\0", 6) + utf16le(u"Cherimoya in a binary file") + std::string(8, '\0'),
       "Cherimoya"},
      {"store.pst", "email", std::string(16, '\x01') + "Salak mailbox\x02\x03", "Salak"},
      // Text files whose names say nothing of it.
      {"README", "other", "About Lucuma\n", "Lucuma"},
      {"Module.pm", "other", "package Mangosteen;\n1;\n", "Mangosteen"},
      {"logo.svg", "image", "<svg><title>Soursop</title></svg>", "Soursop"},
      {"notes.log.old", "other", "\xFF\xFE" + utf16le(u"Tamarillo"), "Tamarillo"},
  };
  // Without these databases the later checks would mean nothing, so a failure ends the test here.
  ASSERT_TRUE(makeSqlite(dir / "history.sqlite", "CREATE TABLE visits(title); INSERT INTO visits VALUES('Jabuticaba');"));
  ASSERT_TRUE(makeSqlite(dir / "Envelope Index", "CREATE TABLE messages(subject); INSERT INTO messages VALUES('Pitaya');"));
  for (const Case& c : cases) writeFile(dir / c.name, c.bytes);
  // Added only after the loop that writes the files; otherwise their empty bytes would overwrite
  // the databases just made.
  cases.push_back({"history.sqlite", "database", "", "Jabuticaba"});
  cases.push_back({"Envelope Index", "email", "", "Pitaya"});  // no extension: found by its header
  const bool library = pdfTextAvailable();
  for (const Case& c : cases) {
    if (library && c.kind == "pdf") continue;  // the library reads real files only
    // Takes what follows the last dot: "notes.log.old" gives "old", and "README" gives an empty
    // extension.
    const size_t dot = c.name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : c.name.substr(dot + 1);
    const std::string text = extractContent(native(dir / c.name), native(ext), c.kind, 0, 262144);
    // Searches instead of comparing whole texts, since a reader may return more than the word.
    EXPECT_NE(text.find(c.word), std::string::npos) << c.name << ": " << text;
  }
}

}  // namespace
