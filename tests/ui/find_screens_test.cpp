// The main screen's finding, drawn: the query's words in the accent colour
// in names, paths, snippets and the preview (read back from the glyphs the
// frame drew), the keyboard of the search box, the filter row, the
// results' header and the preview's match controls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_fixture.h"
#include "app/app_state.h"
#include "app/result_marks.h"
#include "app/search_actions.h"
#include "app/search_filters.h"
#include "common/test_seam.h"
#include "headless.h"
#include "platform/default_app.h"
#include "ui/search_keys.h"

namespace {

using app_test::AppTest;
using app_test::record;
using app_test::waitFor;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Adds to the application fixture a headless user interface and a recording opener, so that a test
// can feed keys, read the drawn text and see which path would have been opened.
class FindScreens : public AppTest {
 protected:
  FindScreens() {
    // A stand-in for the desktop's opener: it records its argument.
    const std::string script = dir_ / "opener";
    // The script writes its argument to opened.tmp and then renames it, so that opened(), which
    // waits for the file to exist, cannot read a half-written path.
    writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (dir_ / "opened.tmp") + "\"\nmv \"" +
                          (dir_ / "opened.tmp") + "\" \"" + (dir_ / "opened") + "\"\n");
    ::chmod(script.c_str(), 0755);
    opener_.emplace(defaultAppSeam(), DefaultAppSeam{script});
  }
  // Launched scripts still write into dir_, which belongs to the base class and so outlives this
  // body. Waiting until they have all been reaped keeps a late script from running into the
  // removal of its folder.
  ~FindScreens() override {
    waitFor([] {
      reapLaunchedPrograms();
      return launchedProgramCount() == 0;
    });
    opener_.reset();
  }

  // Waits for the hits and then for their snippets, so that the frames drawn next show a settled
  // list. Tests that type through ui_.frame must wait by themselves.
  void search(const char* text) {
    typeQuery(text);
    searchEdited();
    waitForSearch();
    waitForSnippets();
  }

  // What the opener was given, once it has run.
  std::string opened() {
    const std::string file = dir_ / "opened";
    // On a timeout the text returned names the failure, so a comparison with the expected path
    // fails with a readable message.
    if (!waitFor([&] { return std::filesystem::exists(file); })) return "(nothing opened)";
    const std::string path = readFile(file);
    // Removed so that a second call waits for the next launch and does not read the previous path
    // again, as when one test presses Enter and then Ctrl+Enter.
    std::filesystem::remove(file);
    return path;
  }

  // Reads the draw data of the last frame, so draw a frame after changing any state and before
  // calling this.
  std::string accentIn(const char* region) { return ui_.drawnIn(region, kAccentColour); }

  HeadlessUi ui_;
  // The stand-in opener, put in for each test.
  std::optional<ScopedSeam<DefaultAppSeam>> opener_;
};

TEST_F(FindScreens, TheMatchedPartsOfNameAndPathAreInTheAccentColour) {
  // Needed before colours are read back: drawnIn finds a character by comparing the texture
  // coordinates of its quad with the glyphs of the loaded font.
  ASSERT_TRUE(ui_.fontLoaded());
  addFiles({record("/data/docs/report.txt", "", "text", 1536)});
  search("rep");
  const std::string text = ui_.frames();
  // The text itself is drawn whole, as before.
  EXPECT_THAT(text, AllOf(HasSubstr("report.txt"), HasSubstr("  /data/docs/report.txt")));
  // One run from the name and one from the path below it; the bar stands between them because
  // their glyphs are not side by side.
  EXPECT_EQ(accentIn("/rows_"), "rep|rep");
}

TEST_F(FindScreens, NonAsciiAndDiacriticsAreHighlightedAsTheIndexFoldsThem) {
  ASSERT_TRUE(ui_.fontLoaded());
  // The folder is "Отчёты" and the file "Résumé 2024.pdf", written as UTF-8 bytes. The query
  // differs from them in case and accents: its four-byte "resu" has to mark the five bytes of
  // "Résu", so a mark cannot simply take its length from the query.
  addFiles({record("/data/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B/R\xC3\xA9sum\xC3\xA9 2024.pdf", "", "pdf")});
  search("\xD0\xBE\xD1\x82\xD1\x87 resu");  // отч resu
  ui_.frames();
  // Name: "Résu"; path: "Отч" and "Résu".
  EXPECT_EQ(accentIn("/rows_"), "R\xC3\xA9su|\xD0\x9E\xD1\x82\xD1\x87|R\xC3\xA9su");
}

TEST_F(FindScreens, AHitFoundByItsTextShowsASnippetWithItsWordsHighlighted) {
  ASSERT_TRUE(ui_.fontLoaded());
  addFiles({record("/data/notes.txt", "Setting up the realm.\nThe Kerberos ticket granting service.", "text"),
            record("/data/kerberos.conf", "nothing here", "text")});
  // Sorting by name puts kerberos.conf before notes.txt, which fixes the order of the coloured
  // runs expected below whatever the relevance of the two hits.
  g_filters.sortOrder = ResultOrder::kName;
  g_filters.sortDescending = false;
  search("kerberos");
  const std::string text = ui_.frames();
  // The line break after "realm." is drawn as a space, so the snippet stays on one line.
  EXPECT_THAT(text, HasSubstr("  Setting up the realm. The Kerberos ticket granting service."));
  // The name of kerberos.conf and its path, then the snippet of notes.txt
  // (found by its text alone).
  EXPECT_EQ(accentIn("/rows_"), "kerberos|kerberos|Kerberos");
}

TEST_F(FindScreens, ThePreviewHighlightsEveryMatchAndCountsThem) {
  ASSERT_TRUE(ui_.fontLoaded());
  // Three matches in three lines: a whole word, a word in mid-line, and the start of ALPHABET,
  // where just the first five letters are coloured and keep their capitals.
  addFiles({record("/data/a.txt", "alpha one\nbeta alpha two\nALPHABET three", "text")});
  search("alpha");
  std::string text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("1 of 3"));
  EXPECT_EQ(accentIn("/content_"), "alpha|alpha|ALPHA");
  // The match index counts from zero while the screen counts from one, so 1 is shown as "2 of 3".
  g_preview.match = 1;
  text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("2 of 3"));
}

TEST_F(FindScreens, UpDownAndPageKeysMoveTheSelectionFromTheSearchBox) {
  addFiles({record("/k/key1.txt", "one"), record("/k/key2.txt", "two"), record("/k/key3.txt", "three"),
            record("/k/key4.txt", "four")});
  // By name, row 0 is key1.txt and row 3 is key4.txt, so the row numbers below can be told from
  // the file names.
  g_filters.sortOrder = ResultOrder::kName;
  g_filters.sortDescending = false;
  ui_.frames(2);  // the box takes the keyboard
  ui_.frame("key");
  waitForSearch();
  ui_.frames();
  // Asserted, not just expected, as the row numbers that follow make sense only with four hits and
  // the first one selected.
  ASSERT_EQ(g_results.hits.size(), 4u);
  ASSERT_EQ(g_results.selected, 0);
  ui_.press(ImGuiKey_DownArrow);
  ui_.press(ImGuiKey_DownArrow);
  EXPECT_EQ(g_results.selected, 2);
  // Row 2 is key3.txt, whose text is "three": the preview follows the selection.
  EXPECT_EQ(g_preview.text, "three");
  ui_.press(ImGuiKey_UpArrow);
  EXPECT_EQ(g_results.selected, 1);
  ui_.press(ImGuiKey_Home, /*ctrl=*/true);
  EXPECT_EQ(g_results.selected, 0);
  ui_.press(ImGuiKey_End, /*ctrl=*/true);
  EXPECT_EQ(g_results.selected, 3);
  ui_.press(ImGuiKey_PageUp);
  EXPECT_EQ(g_results.selected, 0);  // a page holds more than four rows
  // Page steps stop at the ends of the list: from row 3 up to row 0, and from there down to row 3
  // again.
  ui_.press(ImGuiKey_PageDown);
  EXPECT_EQ(g_results.selected, 3);
  // The box kept the keyboard all along: typing goes on.
  ui_.frame("1");
  // The digit lands after "key", so the navigation keys left the cursor at the end and no text
  // selected.
  EXPECT_EQ(std::string(g_searchBox.text), "key1");
}

TEST_F(FindScreens, EnterOpensTheSelectedFileAndCtrlEnterItsFolder) {
  addFiles({record("/k/one.txt", "one"), record("/k/sub/two.txt", "two")});
  g_filters.sortOrder = ResultOrder::kName;
  g_filters.sortDescending = false;
  ui_.frames(2);
  // Both names hold "txt", so both files are hits, with one.txt first and two.txt second.
  ui_.frame("txt");
  waitForSearch();
  ui_.frames();
  ui_.press(ImGuiKey_DownArrow);
  ui_.press(ImGuiKey_Enter);
  // The selection moved from row 0 to row 1, so the opener is given the path of two.txt.
  EXPECT_EQ(opened(), "/k/sub/two.txt");
  ui_.frames(2);  // the box takes the keyboard back
  ui_.press(ImGuiKey_Enter, /*ctrl=*/true);
  EXPECT_EQ(opened(), "/k/sub");
  ui_.frames(2);
  ui_.frame("x");
  // The new letter is appended to "txt": had opening a file left the text selected, the letter
  // would have replaced it.
  EXPECT_EQ(std::string(g_searchBox.text), "txtx");
}

TEST_F(FindScreens, CtrlShiftCCopiesThePathAndEscapeEmptiesTheBox) {
  addFiles({record("/k/copy me.txt", "x")});
  ui_.frames(2);
  ui_.frame("copy");
  waitForSearch();
  ui_.frames();
  // The keys are set by hand because press() draws its frames through the log, which empties and
  // then overwrites the clipboard that this test reads.
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[ImGuiKey_C] = true;
  io.KeyCtrl = io.KeyShift = true;
  ui_.frameWithoutLog();
  // Released before the next frame, so that the chord is not seen as still held there.
  io.KeysDown[ImGuiKey_C] = false;
  io.KeyCtrl = io.KeyShift = false;
  EXPECT_STREQ(ImGui::GetClipboardText(), "/k/copy me.txt");
  EXPECT_EQ(std::string(g_searchBox.text), "copy");  // the box's text is left alone
  ui_.frames();
  ui_.press(ImGuiKey_Escape);
  EXPECT_EQ(g_searchBox.text[0], '\0');
  EXPECT_TRUE(g_results.hits.empty());
  // With no hits left, -1 stands for no selection.
  EXPECT_EQ(g_results.selected, -1);
  EXPECT_THAT(ui_.frames(), HasSubstr("Index a folder, then search everything."));
  // Typed without a click in between: the box still has the keyboard after Escape.
  ui_.frame("again");
  EXPECT_EQ(std::string(g_searchBox.text), "again");
}

TEST_F(FindScreens, CtrlFPutsTheFocusInTheBoxWithItsTextSelected) {
  addFiles({record("/k/a.txt", "x")});
  ui_.frames(2);
  ui_.frame("query");
  // Taken while the box is being edited; the later checks compare the active item with this id.
  const ImGuiID box = ImGui::GetCurrentContext()->InputTextState.ID;
  // Elsewhere: the focus leaves the box.
  ImGui::ClearActiveID();
  ui_.frames();
  // Makes sure that the box did not take the focus back by itself, or the check after Ctrl+F would
  // prove nothing.
  ASSERT_NE(ImGui::GetActiveID(), box);
  // Letters go in as capital ASCII codes, since the low key indices belong to the library's own
  // keys.
  ui_.press('F', /*ctrl=*/true);
  ui_.frames(2);
  EXPECT_EQ(ImGui::GetActiveID(), box);
  const ImGuiInputTextState* state = ImGui::GetInputTextState(box);
  ASSERT_NE(state, nullptr);
  // A selection can run in either direction, so the smaller end is compared with 0 and the larger
  // with 5, the length of "query".
  EXPECT_EQ(std::min(state->Stb.select_start, state->Stb.select_end), 0);
  EXPECT_EQ(std::max(state->Stb.select_start, state->Stb.select_end), 5);
  // Typing replaces the selected text.
  ui_.frame("new");
  EXPECT_EQ(std::string(g_searchBox.text), "new");
  ImGui::ClearActiveID();
  ui_.frames();
  // Ctrl+L is a second shortcut to the same box, tried after the focus has been taken away again.
  ui_.press('L', /*ctrl=*/true);
  ui_.frames(2);
  EXPECT_EQ(ImGui::GetActiveID(), box);
}

TEST_F(FindScreens, TheFilterRowAndTheResultsHeader) {
  addFiles({record("/f/plan.pdf", "", "pdf"), record("/f/plan.txt", "", "text")});
  search("plan");
  std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Any kind"), HasSubstr("Any time"), HasSubstr("Any size"), HasSubstr("2 files"),
                          HasSubstr("Sort by"), HasSubstr("Relevance"), HasSubstr("Name"), HasSubstr("Modified"),
                          HasSubstr("Size"), HasSubstr(kSearchKeysHint)));
  // The choice is written straight into the filter state, so filterRowChanged has to be called to
  // start a new search, as the drawn row is not involved.
  g_filters.kindChoice = 2;  // PDF
  filterRowChanged();
  waitForSearch();
  text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("PDF"), HasSubstr("1 file"), HasSubstr("plan.pdf"), Not(HasSubstr("plan.txt"))));
}

TEST_F(FindScreens, FilterWordsAloneFindNothingAndTheListSaysWhy) {
  addFiles({record("/f/plan.pdf", "", "pdf")});
  // plan.pdf would pass this filter, yet the query has no word to look for, so the list explains
  // itself where it would otherwise just be empty.
  search("kind:pdf");
  EXPECT_THAT(ui_.frames(), HasSubstr("Type a word to search for: filters narrow what words find."));
}

TEST_F(FindScreens, APreviewAroundAMatchBeyondTheCapSaysSo) {
  std::string text;
  while (text.size() < 40000) text += "plain words on a line\n";
  // The loop stops at 1819 lines of 22 bytes, 40018 in all. This line adds 19, so the text has
  // 40037 bytes, which is why " of 40," is expected below.
  text += "the needle is here\n";
  addFiles({record("/f/long.txt", text, "text")});
  search("needle");
  const std::string screen = ui_.frames();
  // The starting byte is left out of the expected text, so the test does not depend on how much
  // context is shown before the match.
  EXPECT_THAT(screen, AllOf(HasSubstr("Showing the text around the first match, from byte "),
                            HasSubstr(" of 40,"), HasSubstr("the needle is here"), HasSubstr("1 of 1")));
}

}  // namespace
