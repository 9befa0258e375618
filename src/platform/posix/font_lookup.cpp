/*
 * Asks fontconfig for sans-serif faces in order of closeness and returns the first TrueType one
 * that covers the required character ranges on its own, or an empty FontFile when setup fails or
 * no face qualifies.
 */
#include "platform/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <memory>

namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Ranges include both ends: {0x41, 0x43} checks 0x41, 0x42 and 0x43. An empty list accepts any
// font.
bool coversAll(const FcCharSet* charset, const std::vector<std::pair<uint32_t, uint32_t>>& required) {
  for (const auto& [first, last] : required) {
    for (uint32_t c = first; c <= last; ++c) {
      if (!FcCharSetHasChar(charset, c)) return false;
    }
  }
  return true;
}

}  // namespace

FontFile findSansSerifFont(const std::vector<std::pair<uint32_t, uint32_t>>& required) {
  // A configuration of our own, destroyed here, so nothing of fontconfig's
  // global state outlives the lookup.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Regular upright weight: the screens use one face for everything.
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  // Trimming would drop a font whose characters the earlier ones already cover between them,
  // though it may be the first to cover the ranges alone.
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontSort(config.get(), pattern.get(), /*trim=*/FcFalse, /*csp=*/nullptr, &result));
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    const FcPattern* font = fonts->fonts[i];
    FcChar8* format = nullptr;
    // The pattern states only preferences, so the sorted list can still hold other formats.
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        FcStrCmp(format, reinterpret_cast<const FcChar8*>("TrueType")) != 0) {
      continue;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
    if (!coversAll(charset, required)) continue;
    // Stays 0 when the font's pattern has no index.
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The file string belongs to the font set, so it is copied before fonts is destroyed on
    // return.
    return FontFile{NativeString(reinterpret_cast<const char*>(file)), index};
  }
  return {};
}
