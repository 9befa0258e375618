#include "extract/plain_text.h"

#include <algorithm>
#include <unordered_set>

#include "common/text.h"
#include "platform/file_read.h"

namespace {

// Room after the text for a byte-order mark (2 bytes for UTF-16LE; a
// UTF-8 mark's third byte is taken from the text).
constexpr uint64_t kMarkAllowance = 2;
// No caller's limit makes one text read larger than this, the largest
// budget of any reader, so a wild limit cannot exhaust memory.
constexpr uint64_t kMaxTextRead = 64ull << 20;  // 64 MiB

bool startsWith(const std::string& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::string_view(bytes).substr(0, prefix.size()) == prefix;
}

std::string decodeUtf16Le(std::string_view bytes, uint64_t limit) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is ignored
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  std::string text = wideToUtf8(units);
  if (text.size() > limit) text.resize(static_cast<size_t>(limit));
  return text;
}

}  // namespace

bool isTextExt(const NativeString& ext) {
  static const std::unordered_set<NativeString> set = {
      TW_NATIVE("txt"),        TW_NATIVE("md"),        TW_NATIVE("markdown"),  TW_NATIVE("log"),
      TW_NATIVE("csv"),        TW_NATIVE("tsv"),       TW_NATIVE("json"),      TW_NATIVE("xml"),
      TW_NATIVE("yaml"),       TW_NATIVE("yml"),       TW_NATIVE("html"),      TW_NATIVE("htm"),
      TW_NATIVE("css"),        TW_NATIVE("scss"),      TW_NATIVE("less"),      TW_NATIVE("js"),
      TW_NATIVE("jsx"),        TW_NATIVE("ts"),        TW_NATIVE("tsx"),       TW_NATIVE("py"),
      TW_NATIVE("pyw"),        TW_NATIVE("c"),         TW_NATIVE("cc"),        TW_NATIVE("cpp"),
      TW_NATIVE("cxx"),        TW_NATIVE("h"),         TW_NATIVE("hpp"),       TW_NATIVE("hxx"),
      TW_NATIVE("cs"),         TW_NATIVE("java"),      TW_NATIVE("kt"),        TW_NATIVE("kts"),
      TW_NATIVE("go"),         TW_NATIVE("rs"),        TW_NATIVE("swift"),     TW_NATIVE("sql"),
      TW_NATIVE("ini"),        TW_NATIVE("cfg"),       TW_NATIVE("conf"),      TW_NATIVE("toml"),
      TW_NATIVE("ps1"),        TW_NATIVE("bat"),       TW_NATIVE("cmd"),       TW_NATIVE("sh"),
      TW_NATIVE("zsh"),        TW_NATIVE("tex"),       TW_NATIVE("rst"),       TW_NATIVE("eml"),
      TW_NATIVE("emlx"),       TW_NATIVE("mbox"),      TW_NATIVE("properties"), TW_NATIVE("gradle"),
      TW_NATIVE("dockerfile"), TW_NATIVE("gitignore"), TW_NATIVE("env"),       TW_NATIVE("log1"),
      TW_NATIVE("log2"),       TW_NATIVE("text"),
  };
  return set.count(ext) != 0;
}

std::string readBytes(const NativeString& path, uint64_t maxBytes) {
  std::string bytes;
  if (!readFilePrefix(path, maxBytes, bytes)) return std::string();
  return bytes;
}

std::string readText(const NativeString& path, uint64_t limit) {
  limit = std::min(limit, kMaxTextRead);
  std::string bytes = readBytes(path, limit + kMarkAllowance);
  if (bytes.empty()) return std::string();

  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    if (bytes.empty()) return std::string();
  } else if (startsWith(bytes, "\xFF\xFE")) {
    return decodeUtf16Le(std::string_view(bytes).substr(2), limit);
  }
  if (bytes.find('\0') != std::string::npos) return std::string();  // binary
  if (bytes.size() > limit) bytes.resize(static_cast<size_t>(limit));
  return bytes;
}
