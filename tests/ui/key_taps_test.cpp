#include "ui/key_taps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<intptr_t> keysOf(const std::vector<KeyRelease>& releases) {
  std::vector<intptr_t> keys;
  for (const KeyRelease& release : releases) keys.push_back(release.key);
  return keys;
}

TEST(KeyTaps, ATapBetweenTwoFramesIsReleasedInTheNextFrame) {
  KeyTaps taps;
  // Pressed and released before a frame began: the release waits, with
  // its fields, for the events of the frame after.
  taps.pressed(40);
  EXPECT_TRUE(taps.holdRelease({40, 7, 2}));
  const std::vector<KeyRelease> held = taps.takeHeld();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].first, 7);
  EXPECT_EQ(held[0].second, 2);
  EXPECT_TRUE(taps.takeHeld().empty());  // handed on once
}

TEST(KeyTaps, AKeyHeldAcrossAFrameIsReleasedAtOnce) {
  KeyTaps taps;
  taps.pressed(40);
  EXPECT_TRUE(taps.takeHeld().empty());  // a frame began with it down
  EXPECT_FALSE(taps.holdRelease({40, 0, 0}));
  EXPECT_FALSE(taps.holdRelease({41, 0, 0}));  // a key never seen going down
  EXPECT_TRUE(taps.takeHeld().empty());
}

TEST(KeyTaps, KeysAreKeptApartAndATapRepeatedInOneFrameStaysDown) {
  KeyTaps taps;
  taps.pressed(1);
  taps.pressed(2);
  EXPECT_TRUE(taps.holdRelease({1, 0, 0}));
  taps.pressed(1);  // down again: its held release is dropped
  EXPECT_TRUE(taps.holdRelease({2, 0, 0}));
  EXPECT_EQ(keysOf(taps.takeHeld()), std::vector<intptr_t>{2});
  EXPECT_FALSE(taps.holdRelease({1, 0, 0}));  // key 1 was down when the frame began
}

}  // namespace
