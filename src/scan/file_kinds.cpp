#include "scan/file_kinds.h"

#include "platform/case_fold.h"
#include "scan/file_names.h"

namespace {

#define N(s) NativeStringView(TW_NATIVE(s))

constexpr NativeStringView kImage[] = {N("jpg"), N("jpeg"), N("png"), N("gif"), N("bmp"), N("tif"),
                                       N("tiff"), N("webp"), N("heic"), N("heif"), N("raw"), N("cr2"),
                                       N("cr3"), N("nef"), N("arw"), N("dng"), N("svg"), N("ico")};
constexpr NativeStringView kVideo[] = {N("mp4"), N("mov"), N("avi"), N("mkv"), N("wmv"),
                                       N("webm"), N("m4v"), N("mpg"), N("mpeg"), N("flv")};
constexpr NativeStringView kAudio[] = {N("mp3"), N("wav"), N("flac"), N("aac"), N("m4a"), N("ogg"),
                                       N("wma"), N("opus"), N("aiff"), N("mid"), N("midi")};
constexpr NativeStringView kPdf[] = {N("pdf")};
constexpr NativeStringView kEmail[] = {N("eml"), N("emlx"), N("mbox"), N("msg"), N("pst"), N("olm"), N("ost")};
constexpr NativeStringView kDatabase[] = {N("sqlite"), N("sqlite3"), N("db"),  N("db3"),
                                          N("sqlitedb"), N("realm"), N("mdb"), N("accdb")};
constexpr NativeStringView kArchive[] = {N("zip"), N("rar"), N("7z"), N("tar"), N("gz"), N("bz2"), N("xz"), N("zst")};
constexpr NativeStringView kDocument[] = {N("doc"), N("docx"), N("odt"), N("rtf"), N("pages"), N("epub")};
constexpr NativeStringView kSpreadsheet[] = {N("xls"), N("xlsx"), N("ods"), N("numbers"), N("csv"), N("tsv")};
constexpr NativeStringView kPresentation[] = {N("ppt"), N("pptx"), N("odp"), N("key")};
constexpr NativeStringView kSource[] = {
    N("c"),    N("cc"),   N("cpp"),  N("cxx"),  N("h"),    N("hpp"), N("hxx"),   N("cs"),   N("java"),
    N("kt"),   N("kts"),  N("go"),   N("rs"),   N("swift"), N("py"), N("pyw"),   N("js"),   N("jsx"),
    N("ts"),   N("tsx"),  N("sql"),  N("sh"),   N("ps1"),  N("bat"), N("cmd"),   N("html"), N("css"),
    N("scss"), N("less"), N("json"), N("xml"),  N("yaml"), N("yml"), N("toml")};
constexpr NativeStringView kText[] = {
    N("txt"),  N("md"),   N("markdown"), N("log"),        N("csv"),    N("tsv"),        N("json"),
    N("xml"),  N("yaml"), N("yml"),      N("html"),       N("htm"),    N("css"),        N("scss"),
    N("less"), N("js"),   N("jsx"),      N("ts"),         N("tsx"),    N("py"),         N("pyw"),
    N("c"),    N("cc"),   N("cpp"),      N("cxx"),        N("h"),      N("hpp"),        N("hxx"),
    N("cs"),   N("java"), N("kt"),       N("kts"),        N("go"),     N("rs"),         N("swift"),
    N("sql"),  N("ini"),  N("cfg"),      N("conf"),       N("toml"),   N("ps1"),        N("bat"),
    N("cmd"),  N("sh"),   N("zsh"),      N("tex"),        N("rst"),    N("eml"),        N("emlx"),
    N("mbox"), N("properties"), N("gradle"), N("dockerfile"), N("gitignore"), N("env")};

#undef N

constexpr KindRow kKinds[] = {
    {"image", kImage},           {"video", kVideo},       {"audio", kAudio},
    {"pdf", kPdf},               {"email", kEmail},       {"database", kDatabase},
    {"archive", kArchive},       {"document", kDocument}, {"spreadsheet", kSpreadsheet},
    {"presentation", kPresentation}, {"source", kSource}, {"text", kText},
};

constexpr std::string_view kOther = "other";
constexpr std::string_view kEmailLabel = "email";

bool inMailStore(NativeStringView path) {
  const NativeString sep(1, kPathSeparator);
  const NativeString fragments[] = {sep + TW_NATIVE("envelope index"), sep + TW_NATIVE("global-messages-db"),
                                    sep + TW_NATIVE("mail") + sep};
  const NativeString lower = toLower(path);
  for (const NativeString& fragment : fragments) {
    if (lower.find(fragment) != NativeString::npos) return true;
  }
  return false;
}

}  // namespace

std::span<const KindRow> kindTable() { return kKinds; }

std::string_view fileKind(NativeStringView ext, NativeStringView path) {
  for (const KindRow& row : kKinds) {
    if (hasExtension(ext, row.extensions)) return row.label;
  }
  return inMailStore(path) ? kEmailLabel : kOther;
}
