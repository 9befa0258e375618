/*
 * Checks findSansSerifFont against the fonts really installed: ranges that one font can cover give
 * an existing file, impossible ones an empty path.
 */
#include "platform/font_lookup.h"

#include <gtest/gtest.h>

#include "platform/fs.h"

namespace {

TEST(FontLookup, FindsAnInstalledSansSerifFontWithTheScreensGlyphs) {
  // A single character is a range whose two ends are equal.
  const FontFile font = findSansSerifFont({{0x20, 0x7E}, {0xB7, 0xB7}, {0x2014, 0x2014}, {0x2026, 0x2026}});
  ASSERT_FALSE(font.path.empty()) << "no sans-serif TrueType font with · — … is installed";
  EXPECT_TRUE(pathExists(font.path));
  EXPECT_GE(font.index, 0);
}

TEST(FontLookup, NoFontHasEveryCodePoint) {
  // Private-use and unassigned planes: no font covers all of them.
  EXPECT_TRUE(findSansSerifFont({{0x20, 0x7E}, {0x10FFF0, 0x10FFFD}}).path.empty());
}

}  // namespace
