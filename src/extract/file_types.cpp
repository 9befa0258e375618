/*
 * Maps file extensions to a kind and a text reader through one constant table. fileTypeOf finds a
 * row by way of a hash map built at first use; readerFor weighs that row against the kind its
 * caller passes and falls back on kindReader when the two disagree or there is no row. Labels and
 * kinds are converted through kLabels, whose order must follow FileKind. Nothing changes once the
 * map is built, so lookups need no lock.
 */
#include "extract/file_types.h"

#include <cstddef>
#include <iterator>
#include <unordered_map>

namespace {

using K = FileKind;
using R = ContentReader;

// Makes a view of a string literal, so a row's `ext` stays valid for the whole run.
#define N(s) NativeStringView(TW_NATIVE(s))

// Media, archives but ZIP and unknown names have no reader of their own:
// their text when their first bytes are text (an SVG image, a .tar of
// notes). Office formats without a reader give their printable runs.
constexpr FileType kTypes[] = {
    {N("jpg"), K::kImage, R::kSniffedText},
    {N("jpeg"), K::kImage, R::kSniffedText},
    {N("png"), K::kImage, R::kSniffedText},
    {N("gif"), K::kImage, R::kSniffedText},
    {N("bmp"), K::kImage, R::kSniffedText},
    {N("tif"), K::kImage, R::kSniffedText},
    {N("tiff"), K::kImage, R::kSniffedText},
    {N("webp"), K::kImage, R::kSniffedText},
    {N("heic"), K::kImage, R::kSniffedText},
    {N("heif"), K::kImage, R::kSniffedText},
    {N("raw"), K::kImage, R::kSniffedText},
    {N("cr2"), K::kImage, R::kSniffedText},
    {N("cr3"), K::kImage, R::kSniffedText},
    {N("nef"), K::kImage, R::kSniffedText},
    {N("arw"), K::kImage, R::kSniffedText},
    {N("dng"), K::kImage, R::kSniffedText},
    {N("svg"), K::kImage, R::kSniffedText},
    {N("ico"), K::kImage, R::kSniffedText},

    {N("mp4"), K::kVideo, R::kSniffedText},
    {N("mov"), K::kVideo, R::kSniffedText},
    {N("avi"), K::kVideo, R::kSniffedText},
    {N("mkv"), K::kVideo, R::kSniffedText},
    {N("wmv"), K::kVideo, R::kSniffedText},
    {N("webm"), K::kVideo, R::kSniffedText},
    {N("m4v"), K::kVideo, R::kSniffedText},
    {N("mpg"), K::kVideo, R::kSniffedText},
    {N("mpeg"), K::kVideo, R::kSniffedText},
    {N("flv"), K::kVideo, R::kSniffedText},

    {N("mp3"), K::kAudio, R::kSniffedText},
    {N("wav"), K::kAudio, R::kSniffedText},
    {N("flac"), K::kAudio, R::kSniffedText},
    {N("aac"), K::kAudio, R::kSniffedText},
    {N("m4a"), K::kAudio, R::kSniffedText},
    {N("ogg"), K::kAudio, R::kSniffedText},
    {N("wma"), K::kAudio, R::kSniffedText},
    {N("opus"), K::kAudio, R::kSniffedText},
    {N("aiff"), K::kAudio, R::kSniffedText},
    {N("mid"), K::kAudio, R::kSniffedText},
    {N("midi"), K::kAudio, R::kSniffedText},

    {N("pdf"), K::kPdf, R::kPdf},

    // Single messages and mbox files are text; the stores of mail clients
    // are SQLite databases or their own binary formats.
    {N("eml"), K::kEmail, R::kText},
    {N("emlx"), K::kEmail, R::kText},
    {N("mbox"), K::kEmail, R::kText},
    {N("msg"), K::kEmail, R::kSqliteOrStrings},
    {N("pst"), K::kEmail, R::kSqliteOrStrings},
    {N("olm"), K::kEmail, R::kSqliteOrStrings},
    {N("ost"), K::kEmail, R::kSqliteOrStrings},

    {N("sqlite"), K::kDatabase, R::kSqlite},
    {N("sqlite3"), K::kDatabase, R::kSqlite},
    {N("db"), K::kDatabase, R::kSqlite},
    {N("db3"), K::kDatabase, R::kSqlite},
    {N("sqlitedb"), K::kDatabase, R::kSqlite},
    {N("realm"), K::kDatabase, R::kSqliteOrStrings},
    {N("mdb"), K::kDatabase, R::kSqliteOrStrings},
    {N("accdb"), K::kDatabase, R::kSqliteOrStrings},

    {N("zip"), K::kArchive, R::kZip},
    {N("rar"), K::kArchive, R::kSniffedText},
    {N("7z"), K::kArchive, R::kSniffedText},
    {N("tar"), K::kArchive, R::kSniffedText},
    {N("gz"), K::kArchive, R::kSniffedText},
    {N("bz2"), K::kArchive, R::kSniffedText},
    {N("xz"), K::kArchive, R::kSniffedText},
    {N("zst"), K::kArchive, R::kSniffedText},

    {N("doc"), K::kDocument, R::kStrings},
    {N("docx"), K::kDocument, R::kOffice},
    {N("odt"), K::kDocument, R::kOffice},
    {N("rtf"), K::kDocument, R::kStrings},
    {N("pages"), K::kDocument, R::kStrings},
    {N("epub"), K::kDocument, R::kStrings},

    {N("xls"), K::kSpreadsheet, R::kStrings},
    {N("xlsx"), K::kSpreadsheet, R::kOffice},
    {N("ods"), K::kSpreadsheet, R::kOffice},
    {N("numbers"), K::kSpreadsheet, R::kStrings},
    {N("csv"), K::kSpreadsheet, R::kText},
    {N("tsv"), K::kSpreadsheet, R::kText},

    {N("ppt"), K::kPresentation, R::kStrings},
    {N("pptx"), K::kPresentation, R::kOffice},
    {N("odp"), K::kPresentation, R::kOffice},
    {N("key"), K::kPresentation, R::kStrings},

    {N("c"), K::kSource, R::kText},
    {N("cc"), K::kSource, R::kText},
    {N("cpp"), K::kSource, R::kText},
    {N("cxx"), K::kSource, R::kText},
    {N("h"), K::kSource, R::kText},
    {N("hpp"), K::kSource, R::kText},
    {N("hxx"), K::kSource, R::kText},
    {N("cs"), K::kSource, R::kText},
    {N("java"), K::kSource, R::kText},
    {N("kt"), K::kSource, R::kText},
    {N("kts"), K::kSource, R::kText},
    {N("go"), K::kSource, R::kText},
    {N("rs"), K::kSource, R::kText},
    {N("swift"), K::kSource, R::kText},
    {N("py"), K::kSource, R::kText},
    {N("pyw"), K::kSource, R::kText},
    {N("js"), K::kSource, R::kText},
    {N("jsx"), K::kSource, R::kText},
    {N("ts"), K::kSource, R::kText},
    {N("tsx"), K::kSource, R::kText},
    {N("sql"), K::kSource, R::kText},
    {N("sh"), K::kSource, R::kText},
    {N("ps1"), K::kSource, R::kText},
    {N("bat"), K::kSource, R::kText},
    {N("cmd"), K::kSource, R::kText},
    {N("html"), K::kSource, R::kText},
    {N("css"), K::kSource, R::kText},
    {N("scss"), K::kSource, R::kText},
    {N("less"), K::kSource, R::kText},
    {N("json"), K::kSource, R::kText},
    {N("xml"), K::kSource, R::kText},
    {N("yaml"), K::kSource, R::kText},
    {N("yml"), K::kSource, R::kText},
    {N("toml"), K::kSource, R::kText},

    {N("txt"), K::kText, R::kText},
    {N("md"), K::kText, R::kText},
    {N("markdown"), K::kText, R::kText},
    {N("log"), K::kText, R::kText},
    {N("htm"), K::kText, R::kText},
    {N("ini"), K::kText, R::kText},
    {N("cfg"), K::kText, R::kText},
    {N("conf"), K::kText, R::kText},
    {N("zsh"), K::kText, R::kText},
    {N("tex"), K::kText, R::kText},
    {N("rst"), K::kText, R::kText},
    {N("properties"), K::kText, R::kText},
    {N("gradle"), K::kText, R::kText},
    {N("dockerfile"), K::kText, R::kText},
    {N("gitignore"), K::kText, R::kText},
    {N("env"), K::kText, R::kText},

    // Rotated logs and .text files are read as text, yet the index has
    // always labelled them "other"; the label stays as stored.
    {N("log1"), K::kOther, R::kText},
    {N("log2"), K::kOther, R::kText},
    {N("text"), K::kOther, R::kText},
};

#undef N

// Indexed by the enum's value, so the order must be that of FileKind: kEmail is 4 and finds
// "email". A kind inserted in the middle needs its label at the same place. Since the index stores
// these texts, respelling one would make entries already stored read back as kOther.
constexpr std::string_view kLabels[] = {"image",       "video",        "audio",  "pdf",  "email",
                                        "database",    "archive",      "document", "spreadsheet",
                                        "presentation", "source",      "text",   "other"};
// Compares just the count, and relies on kOther being the last enumerator; two labels swapped
// would still compile.
static_assert(std::size(kLabels) == static_cast<size_t>(FileKind::kOther) + 1, "one label per kind");

// Readers that go by the file's format, so whatever kind the file was given.
bool readsByFormat(ContentReader reader) {
  // A .csv given kind "email" is thus still read as text. kSqlite and kZip are not in this group:
  // a .zip given kind "document" ends up with kStrings.
  return reader == R::kText || reader == R::kPdf || reader == R::kOffice;
}

// The reader of a file of `kind` whose row gives another kind (or that has
// no row: `own` is then kSniffedText).
ContentReader kindReader(FileKind kind, ContentReader own) {
  // With every enumerator listed and no default, a compiler that checks enum switches can warn
  // about a new kind not placed here.
  switch (kind) {
    case K::kEmail:
    case K::kDatabase:
      // A .db file labelled "email" keeps kSqlite. An extension such as .jpg, or an unknown one,
      // gets the reader that looks at the file's header before choosing.
      return own == R::kSqlite ? R::kSqlite : R::kSqliteOrStrings;
    case K::kDocument:
    case K::kSpreadsheet:
    case K::kPresentation:
      // `own` plays no part here. Office files that have a reader do not get this far, because
      // readerFor accepts their row first.
      return R::kStrings;
    case K::kImage:
    case K::kVideo:
    case K::kAudio:
    case K::kPdf:
    case K::kArchive:
    case K::kSource:
    case K::kText:
    case K::kOther:
      break;
  }
  // The kind alone does not bring in a format's reader: an unknown extension labelled "pdf" or
  // "archive" is sniffed for text, not given to the PDF or ZIP reader.
  return R::kSniffedText;
}

}  // namespace

// The table has static storage, so the span outlives the call.
std::span<const FileType> fileTypes() { return kTypes; }

// Keys view the table's literals and values point at its rows, so the map copies no text and a
// returned row stays valid for the whole run. The language initialises the static local once, even
// when several threads arrive together; from then on it is only read.
const FileType* fileTypeOf(NativeStringView ext) {
  // Looked up once for every file a scan meets.
  static const std::unordered_map<NativeStringView, const FileType*> byExt = [] {
    std::unordered_map<NativeStringView, const FileType*> map;
    // emplace keeps an entry already present, so if an extension were listed twice, the later row
    // would be ignored without notice.
    for (const FileType& type : kTypes) map.emplace(type.ext, &type);
    return map;
  }();
  const auto found = byExt.find(ext);
  return found == byExt.end() ? nullptr : found->second;
}

// `kind` must be one of the enumerators, as its value indexes the array unchecked.
std::string_view kindLabel(FileKind kind) { return kLabels[static_cast<size_t>(kind)]; }

FileKind kindOfLabel(std::string_view label) {
  for (size_t i = 0; i < std::size(kLabels); ++i) {
    // The position is the enum's value: "document" is found at 7, which is kDocument.
    if (kLabels[i] == label) return static_cast<FileKind>(i);
  }
  // Also reached by an empty label or another case, such as "Email".
  return K::kOther;
}

ContentReader readerFor(NativeStringView ext, FileKind kind) {
  const FileType* type = fileTypeOf(ext);
  // A .zip labelled "archive" agrees with its row and gives kZip; a .pdf labelled "email" gives
  // kPdf by its format. A .zip labelled "email" passes neither test and goes on to kindReader,
  // which answers kSqliteOrStrings.
  if (type != nullptr && (type->kind == kind || readsByFormat(type->reader))) return type->reader;
  // Without a row, kSniffedText stands in for the row's reader; kindReader tests `own` against
  // kSqlite alone, so this cannot sway its choice.
  return kindReader(kind, type != nullptr ? type->reader : R::kSniffedText);
}
