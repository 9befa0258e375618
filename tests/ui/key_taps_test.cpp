/*
 * Checks which key events KeyTaps passes on in which frame. The helper run() plays a script: at
 * the start of a frame it collects what startFrame hands over from earlier, then offers the new
 * events to takeNow, and notes as text whatever gets through. In the cases here a release that
 * follows a press within one frame waits for the next, and later events queue behind it, so the
 * order is kept.
 */
#include "ui/key_taps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KeyEvent press(intptr_t key) { return {key, true, false, false, 0, 0, 0}; }
KeyEvent release(intptr_t key) { return {key, false, true, false, 0, 0, 0}; }
// A character has no key: it travels in the first field, where describe() looks for it.
KeyEvent typed(char c) { return {0, false, false, true, c, 0, 0}; }

// "+k" a press, "-k" a release, "'c" a character.
std::string describe(const KeyEvent& e) {
  if (e.character) return "'" + std::string(1, static_cast<char>(e.first));
  return (e.press ? "+" : "-") + std::to_string(e.key);
}

// Feeds the events of each frame (after that frame's start) and returns
// what reached the library in each frame, in order.
std::vector<std::string> run(const std::vector<std::vector<KeyEvent>>& frames, int extraFrames = 2) {
  KeyTaps taps;
  std::vector<std::string> seen;
  // The extra frames bring no new events; they let those still waiting come out.
  for (size_t f = 0; f < frames.size() + static_cast<size_t>(extraFrames); ++f) {
    std::string frame;
    for (const KeyEvent& e : taps.startFrame()) frame += describe(e) + " ";
    if (f < frames.size()) {
      for (const KeyEvent& e : frames[f]) {
        // A refused event is not lost: KeyTaps keeps it and returns it from a later startFrame,
        // where it is noted.
        if (taps.takeNow(e)) frame += describe(e) + " ";
      }
    }
    seen.push_back(frame);
  }
  return seen;
}

TEST(KeyTaps, EveryEventArrivesInOrderWithAtMostOneTapOfAKeyPerFrame) {
  struct Case {
    const char* what;
    std::vector<std::vector<KeyEvent>> frames;
    std::vector<std::string> seen;
  };
  // In the chord case, key 70 goes down in the second frame and the release of 341 waits, so the
  // library sees 70 while 341 is still down. The release of 70 queues behind it, giving "-341 -70"
  // in the third.
  const Case cases[] = {
      {"a tap between two frames: released in the next",
       {{press(40), release(40)}},
       {"+40 ", "-40 ", ""}},
      {"a key held across a frame: released at once",
       {{press(40)}, {release(40)}},
       {"+40 ", "-40 ", "", ""}},
      {"Ctrl+A, Backspace and a character in one frame: in that order, one tap a frame",
       {{press(341), press(65), release(65), release(341), press(259), release(259), typed('x')}},
       {"+341 +65 ", "-65 -341 +259 ", "-259 'x ", ""}},
      {"characters alone pass at once",
       {{typed('a'), typed('b')}, {typed('c')}},
       {"'a 'b ", "'c ", "", ""}},
      {"a key tapped twice in one frame: twice, a frame apart",
       {{press(40), release(40), press(40), release(40)}},
       {"+40 ", "-40 +40 ", "-40 ", ""}},
      {"a chord whose modifier goes up in the frame its key goes down: the key seen with it",
       {{press(341)}, {press(70), release(341), release(70)}},
       {"+341 ", "+70 ", "-341 -70 ", ""}},
      {"keys of two frames released in a third",
       {{press(1)}, {press(2)}, {release(1), release(2)}},
       {"+1 ", "+2 ", "-1 -2 ", "", ""}},
      {"a character after a waiting release waits too",
       {{press(40), release(40), typed('q')}},
       {"+40 ", "-40 'q ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Four expected frames for one scripted frame make three extra ones, so seen must be at least
    // as long as frames. An empty last entry shows that nothing is left or repeated.
    EXPECT_EQ(run(c.frames, static_cast<int>(c.seen.size() - c.frames.size())), c.seen);
  }
}

TEST(KeyTaps, AWaitingEventKeepsItsFields) {
  KeyTaps taps;
  ASSERT_TRUE(taps.takeNow({7, true, false, false, 1, 2, 3}));
  // Refused because the same key went down in this frame. Its numbers differ from those of the
  // press, so a mix-up of the two would show below.
  ASSERT_FALSE(taps.takeNow({7, false, true, false, 4, 5, 6}));
  const std::vector<KeyEvent> next = taps.startFrame();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].first, 4);
  EXPECT_EQ(next[0].second, 5);
  EXPECT_EQ(next[0].third, 6);
  EXPECT_TRUE(taps.startFrame().empty());  // handed on once
}

}  // namespace
