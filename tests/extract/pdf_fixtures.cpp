/*
 * Builds PDF files byte by byte, swaps converter settings for a scope and starts outside programs
 * for the PDF tests. makePdfDocument draws the lines into a content stream, lists the page objects
 * in the order their fixed references expect and hands them to writePdfDocument, which numbers
 * them, encrypts the streams on request and notes each offset for the cross-reference table.
 * GlyphCodes collects codes while lines are encoded, so its map can be written only afterwards.
 * The converter settings are shared by the whole process, so ScopedPdfConverter puts the earlier
 * ones back.
 */
#include "pdf_fixtures.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/text.h"
#include "md5.h"
#include "platform/child_process.h"
#include "reader_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The password padding of the standard security handler.
constexpr unsigned char kPasswordPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Goes into both the file key and the /P entry. A reader computes the key again from /P, so the
// two must be the same number.
constexpr int kPermissions = -44;  // print, modify, copy, annotate: all allowed
// Hashed into the file key as raw bytes and written as hex in the trailer's /ID. The two must
// agree, or readers derive another key.
const std::string kDocumentId = "0123456789abcdef";

// The same call encrypts and decrypts, since the data is only XORed with a key stream. The output
// is as long as the input. The key must not be empty, because its size is used as a divisor.
std::string rc4(const std::string& key, const std::string& data) {
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  // Key setup: the key bytes are repeated over the 256 steps, so a 5-byte key is used again from
  // its start at step 5.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::string out(data.size(), '\0');
  // The state changes with each byte, so equal data bytes at different positions usually come out
  // different.
  for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

// Two uppercase digits for each byte. The casts to unsigned char keep bytes above 0x7F from giving
// a negative index: 0xE9 becomes "E9".
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

// The lowest byte comes first: the value 7 in 3 bytes is 07 00 00. More than 4 bytes would shift a
// 32-bit value by its full width, which is undefined.
std::string littleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// The keys of revision 2 of the standard security handler.
struct Encryption {
  std::string ownerEntry;  // /O
  std::string userEntry;   // /U
  std::string fileKey;     // 5 bytes

  // The order of the steps matters: the owner entry is hashed into the file key, and the file key
  // then encrypts the user entry.
  Encryption() {
    // The length is passed explicitly because the padding contains zero bytes, where a C string
    // would end.
    const std::string pad(reinterpret_cast<const char*>(kPasswordPad), sizeof kPasswordPad);
    const std::string ownerPassword = "owner";
    // The password is filled up to 32 bytes: the 5 bytes of "owner" and the first 27 of the
    // padding.
    const std::string ownerKey = md5((ownerPassword + pad).substr(0, 32)).substr(0, 5);
    ownerEntry = rc4(ownerKey, pad);  // the user password is empty: the pad alone
    // Readers repeat this hash over the same parts in the same order. The permissions enter as an
    // unsigned 32-bit value, so -44 is FFFFFFD4 and gives the bytes D4 FF FF FF.
    fileKey = md5(pad + ownerEntry + littleEndian(static_cast<uint32_t>(kPermissions), 4) + kDocumentId).substr(0, 5);
    // A reader that tries the empty password encrypts the padding in the same way and compares the
    // result with /U.
    userEntry = rc4(fileKey, pad);
  }

  // Gives each object its own RC4 key: the 5 bytes of the file key, 3 bytes of object number and 2
  // of generation are hashed, and 5 + 5 = 10 bytes are kept. The generation is 0, as in the "0
  // obj" that writePdfDocument writes.
  std::string objectKey(int number) const {
    return md5(fileKey + littleEndian(static_cast<uint32_t>(number), 3) + littleEndian(0, 2)).substr(0, 10);
  }
};

// Escapes both parentheses and the backslash, so a lone parenthesis in the text can't end or
// unbalance the string: a(b becomes (a\(b). Other bytes pass unchanged.
std::string literal(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

// Codes of the glyph-coded font: one per character, from 3 on (as subset
// fonts number their glyphs), "fi" as the ligature glyph.
class GlyphCodes {
 public:
  // Returns the text as a hex string operand with four digits per code. With a fresh object, "fib"
  // becomes <00030004>: the ligature takes code 3 and "b" code 4.
  std::string encode(const std::string& utf8) {
    const std::u16string text = utf8ToWide(utf8);
    std::string out = "<";
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t unit = text[i];
      if (unit == u'f' && i + 1 < text.size() && text[i + 1] == u'i') {
        unit = u'\uFB01';
        ++i;
      }
      // emplace leaves an existing entry alone, so a repeated character keeps its first code. A
      // new one gets the current size plus 3, which makes the codes consecutive.
      auto [it, added] = codes_.emplace(unit, static_cast<int>(codes_.size()) + 3);
      char code[8];
      std::snprintf(code, sizeof code, "%04X", it->second);
      out += code;
    }
    return out + ">";
  }

  // Covers only the characters encoded so far, so call it after the last encode. The lines come
  // out in character order, not in code order.
  std::string toUnicodeMap() const {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    out += std::to_string(codes_.size()) + " beginbfchar\n";
    for (const auto& [unit, code] : codes_) {
      char line[32];
      std::snprintf(line, sizeof line, "<%04X> <%04X>\n", code, static_cast<unsigned>(unit));
      out += line;
    }
    return out + "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  }

 private:
  std::map<char16_t, int> codes_;
};

}  // namespace

// Lays the file out front to back in one string, whose size at any moment is the file offset of
// what comes next.
std::string writePdfDocument(const std::vector<PdfObject>& given, bool encrypt) {
  std::vector<PdfObject> objects = given;
  const Encryption encryption;
  if (encrypt) {
    // Appended last, so the given objects keep their numbers and the references between them stay
    // right. Not being a stream, it is written unencrypted, as readers need it to derive the key.
    objects.push_back({"<< /Filter /Standard /V 1 /R 2 /O <" + hex(encryption.ownerEntry) + "> /U <" +
                           hex(encryption.userEntry) + "> /P " + std::to_string(kPermissions) + " >>",
                       "", false});
  }
  // The comment of bytes above 0x7F marks the file as binary for programs that would otherwise
  // treat it as text.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const PdfObject& object = objects[i];
    // Taken before the object's first byte is written, because the table must point at its number.
    offsets.push_back(out.size());
    out += std::to_string(number) + " 0 obj\n";
    if (!object.isStream) {
      out += object.dictionary + "\nendobj\n";
      continue;
    }
    const std::string data = encrypt ? rc4(encryption.objectKey(number), object.stream) : object.stream;
    std::string dictionary = object.dictionary;
    // The last ">>" closes the outer dictionary, even when others are nested in it. For 5 bytes of
    // data, "<< >>" becomes "<< /Length 5 >>". A stream dictionary without ">>" makes insert
    // throw.
    dictionary.insert(dictionary.rfind(">>"), "/Length " + std::to_string(data.size()) + " ");
    out += dictionary + "\nstream\n" + data + "\nendstream\nendobj\n";
  }
  const size_t xref = out.size();
  // The count includes object 0, the head of the free list, which has generation 65535 and no
  // object in the file.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes, so the space before the newline belongs to the format.
    // Readers find an entry by multiplying.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (encrypt) {
    out += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [<" + hex(kDocumentId) + "> <" +
           hex(kDocumentId) + ">]";
  }
  out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The content stream is built before the font objects, because encoding the lines is what fills
// the glyph map.
std::string makePdfDocument(const PdfDocumentSpec& spec) {
  GlyphCodes glyphs;
  std::string content = "BT /F1 12 Tf\n";
  for (const PdfLine& line : spec.lines) {
    const std::string operand = spec.font == PdfFont::kHelvetica ? literal(line.text) : glyphs.encode(line.text);
    // Tm sets an absolute position, so a line doesn't depend on the one before it.
    content += "1 0 0 1 " + std::to_string(line.x) + " " + std::to_string(line.y) + " Tm " + operand + " Tj\n";
  }
  content += "ET";

  // References are fixed in the text, so the position here is the object number: the content
  // stream must stay fourth and the font fifth.
  std::vector<PdfObject> objects = {
      {"<< /Type /Catalog /Pages 2 0 R >>", "", false},
      {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", false},
      {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       "", false},
      spec.deflate ? PdfObject{"<< /Filter /FlateDecode >>", zlibCompress(content), true}
                   : PdfObject{"<< >>", content, true},
  };
  if (spec.font == PdfFont::kHelvetica) {
    objects.push_back({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "", false});
  } else {
    // These four become objects 5 to 8 and name each other by those numbers. An object inserted
    // among them would shift the references.
    objects.push_back({"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Glyphs /Encoding /Identity-H "
                       "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
                       "", false});
    objects.push_back({"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Glyphs /CIDSystemInfo "
                       "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R "
                       "/DW 500 /CIDToGIDMap /Identity >>",
                       "", false});
    objects.push_back({"<< >>", glyphs.toUnicodeMap(), true});
    objects.push_back({"<< /Type /FontDescriptor /FontName /ABCDEF+Glyphs /Flags 4 /FontBBox [0 0 1000 1000] "
                       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
                       "", false});
  }
  return writePdfDocument(objects, spec.encrypt);
}

// Bytes outside a word end it, and repeated words count once: "Red, red 2nd" gives "2nd" and
// "red".
std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : text) {
    // isalnum and tolower are undefined for negative values, which a plain char above 0x7F may
    // have.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || byte > 0x7F) {
      word.push_back(static_cast<char>(std::tolower(byte)));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  // Text that ends inside a word has no separator left to store it.
  if (!word.empty()) words.insert(word);
  return words;
}

std::string writeFakeConverter(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir / name;
  writeFile(path,
            "#!/bin/sh\n"
            "[ \"$#\" -eq 5 ] && [ \"$1 $2 $3 $5\" = \"-enc UTF-8 -q -\" ] || exit 3\n" +
                body + "\n");
  // Without the execute permission the script couldn't be started as a program.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

PdfConverterSettings converterSettings(const std::string& program, int64_t timeLimitMs) {
  PdfConverterSettings settings;
  settings.program = native(program);
  settings.timeLimitMs = timeLimitMs;
  return settings;
}

std::string installedConverter() { return nativeToUtf8(findProgram(native("pdftotext"))); }

// previous_ is initialized before the body replaces the settings. Nested scopes therefore restore
// correctly, as they end in reverse order.
ScopedPdfConverter::ScopedPdfConverter(const PdfConverterSettings& settings) : previous_(pdfConverterSettings()) {
  setPdfConverterSettings(settings);
}

ScopedPdfConverter::~ScopedPdfConverter() { setPdfConverterSettings(previous_); }

// Walks the numeric entries of /proc and counts those whose parent is this process. If /proc can't
// be opened, the loop has no entries and the result is 0.
int childProcessCount() {
  std::ifstream self("/proc/self/stat");
  long pid = 0;
  self >> pid;
  int count = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::stringstream buffer;
    buffer << stat.rdbuf();
    const std::string line = buffer.str();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are read after the last one: "12 (a) b) S 7" gives state S and parent 7. A process
    // that ended meanwhile may leave the line empty and is skipped.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == pid) ++count;
  }
  return count;
}

std::string officeSuite() { return nativeToUtf8(findProgram(native("soffice"))); }

std::string exportWithOfficeSuite(const std::string& source, const std::string& outDir) {
  const std::string program = officeSuite();
  if (program.empty()) return "";
  ChildSpec spec;
  for (const std::string& argument : {program, "-env:UserInstallation=file://" + outDir + "/profile", std::string("--headless"),
                                      std::string("--convert-to"), std::string("pdf"), std::string("--outdir"), outDir,
                                      source}) {
    spec.argv.push_back(native(argument));
  }
  spec.timeLimitMs = 300000;  // a first start sets up the profile
  ChildProcess child;
  if (!child.start(spec) || !child.wait() || child.exitCode() != 0) return "";
  // The expected name is the source's without its last extension: report.docx gives report.pdf in
  // outDir. The file must also exist, as exit code 0 alone is not taken as success.
  const std::string pdf = outDir + "/" + fs::path(source).stem().string() + ".pdf";
  return fs::exists(pdf) ? pdf : "";
}
