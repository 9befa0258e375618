#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "app/app_state.h"
#include "app/folder_choice.h"
#include "app/lifecycle.h"
#include "app/preview.h"
#include "app/search_actions.h"
#include "app/vault_actions.h"
#include "headless.h"
#include "platform/lock_file.h"
#include "platform/system_features.h"
#include "support/gate.h"

namespace {

using app_test::AppTest;
using app_test::record;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassword = "screen-secret-42";

class Screens : public AppTest {
 protected:
  void search(const char* text) {
    typeQuery(text);
    searchEdited();
    waitForSearch();
  }

  void twoFiles() {
    addFiles({record("/data/docs/report.txt", "quarterly report text", "text", 1536),
              record("/data/docs/report-old.md", "older report", "text", 20)});
  }

  static void fillPasswordBoxes() {
    copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
    copyToBuffer(kPassword, g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  }

  // The two files under an unlocked vault.
  void unlockedVault() {
    twoFiles();
    fillPasswordBoxes();
    setVaultPassword();
    waitForVaultWork();
    ASSERT_TRUE(g_vaultScreen.enabled);
  }

  HeadlessUi ui_;
};

TEST_F(Screens, TheFontCarriesTheScreensPunctuation) { EXPECT_TRUE(ui_.fontLoaded()); }

TEST_F(Screens, MainScreenWithoutAVault) {
  twoFiles();
  search("report");
  const std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Tarnwick"), HasSubstr("file index for Linux"),
                          HasSubstr("\xC2\xB7  2 files"), HasSubstr("Choose folder\xE2\x80\xA6"),
                          HasSubstr("Start indexing"), HasSubstr("Set vault password"),
                          HasSubstr("Skip system/junk"), HasSubstr("Read text content")));
  // Only the options that work here: Linux has neither cloud placeholders
  // nor NTFS volumes to read directly; the settings keep their defaults.
  EXPECT_FALSE(cloudPlaceholdersAvailable());
  EXPECT_FALSE(ntfsFastScanAvailable());
  EXPECT_THAT(text, Not(HasSubstr("Index cloud file contents")));
  EXPECT_THAT(text, Not(HasSubstr("Fast NTFS (admin)")));
  EXPECT_FALSE(g_scanChoices.indexCloudContent);
  EXPECT_TRUE(g_scanChoices.useUsn);
  EXPECT_THAT(text, Not(HasSubstr("needs administrator")));
  EXPECT_THAT(text, Not(HasSubstr("Restart as admin")));
  // Rows: name, right-aligned size and kind, path below.
  EXPECT_THAT(text, AllOf(HasSubstr("report.txt"), HasSubstr("1.5 KB  \xC2\xB7  text"),
                          HasSubstr("  /data/docs/report.txt"), HasSubstr("report-old.md")));
  // The preview of the first hit.
  EXPECT_THAT(text, AllOf(HasSubstr("Open"), HasSubstr("Open folder"), HasSubstr("Copy path"),
                          HasSubstr("1.5 KB  \xC2\xB7  text  \xC2\xB7  modified "),
                          HasSubstr(g_preview.text)));
}

TEST_F(Screens, EmptyListsSayWhatToDo) {
  ASSERT_TRUE(ensureData());
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("Index a folder, then search everything."),
                                  HasSubstr("Select a file to preview."),
                                  HasSubstr("Search names and contents\xE2\x80\xA6")));
}

TEST_F(Screens, AQueryWithoutMatchesSaysNoResults) {
  ASSERT_TRUE(ensureData());
  search("nothing-matches");
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("No results."), HasSubstr("Select a file to preview.")));
}

TEST_F(Screens, AHitWithoutTextSaysSo) {
  addFiles({record("/data/photo.jpg", "", "image", 2048)});
  search("photo");
  EXPECT_THAT(ui_.frames(), HasSubstr("No text preview. Metadata and names are indexed."));
}

// A cloud file read afresh: the pane says so until its text arrives, and
// the frames go on meanwhile.
TEST_F(Screens, APreviewBeingReadSaysSoUntilItsTextArrives) {
  Gate gate;
  PreviewSeam sources;
  sources.isCloudPlaceholder = [](const NativeString&) { return true; };
  sources.extract = [&gate](const NativeString&, const NativeString&, const std::string&, int64_t, uint64_t) {
    gate.pass();
    return std::string("words from the cloud");
  };
  ScopedSeam seam(previewSeam(), sources);
  // On every way out of the test: the worker never waits for ever (and
  // then the seam puts the real sources back).
  struct Cleanup {
    Gate& gate;
    ~Cleanup() {
      gate.open();
      g_previewWorker.stop();
    }
  } cleanup{gate};
  g_scanChoices.indexCloudContent = true;
  addFiles({record("/data/cloud.txt", "", "text", 2048)});
  search("cloud");
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("Reading\xE2\x80\xA6"), Not(HasSubstr("No text preview"))));
  gate.open();
  g_previewWorker.waitUntilIdle();
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("words from the cloud"), Not(HasSubstr("Reading\xE2\x80\xA6"))));
}

TEST_F(Screens, NamesAreDrawnLiterally) {
  addFiles({record("/data/a##b %s %n.txt", "x")});
  search("a");
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("a##b %s %n.txt"), HasSubstr("/data/a##b %s %n.txt")));
}

TEST_F(Screens, ANarrowWindowLeavesOutTheRowMeta) {
  ui_.setDisplaySize(ImVec2(700, 600));
  const std::string longName = "report-with-a-name-long-enough-to-fill-the-whole-row.txt";
  addFiles({record("/data/" + longName, "x", "text", 20), record("/data/report.txt", "x", "text", 1536)});
  search("report");
  const std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr(longName), HasSubstr("  /data/" + longName)));
  EXPECT_THAT(text, HasSubstr("1.5 KB  \xC2\xB7  text"));  // a short name leaves room
  EXPECT_THAT(text, Not(HasSubstr("20 B  \xC2\xB7  text")));
}

TEST_F(Screens, StatusLineWhileScanningAndWhenDone) {
  ASSERT_TRUE(ensureData());
  g_state.running = true;
  g_state.scanned = 5;
  g_state.indexed = 3;
  g_state.setMessage("walking /data");
  std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Scanning  5 files \xC2\xB7 3 indexed"), HasSubstr("\xC2\xB7 walking /data"),
                          HasSubstr("Stop")));
  EXPECT_THAT(text, Not(HasSubstr("Start indexing")));

  g_state.running = false;
  g_state.startedAt = 100;
  g_state.finishedAt = 102;
  g_indexStatus.error = "Choose a folder first.";  // hidden by the Done line
  text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("Done  5 scanned \xC2\xB7 3 indexed \xC2\xB7 2 s"));
  EXPECT_THAT(text, Not(HasSubstr("Choose a folder first.")));
}

TEST_F(Screens, TheErrorLineBeforeAnyScan) {
  ASSERT_TRUE(ensureData());
  setRoot("");
  startScan();
  EXPECT_THAT(ui_.frames(), HasSubstr("Choose a folder first."));
}

TEST_F(Screens, AnUnopenableIndexShowsOnlyTheError) {
  writeFile(dir_ / "blocked", "x");
  ScopedEnv data("XDG_DATA_HOME", (dir_ / "blocked").c_str());
  const std::string text = ui_.frames();
  EXPECT_EQ(text, "Could not open the index database.\n");
}

TEST_F(Screens, UnlockedVaultShowsLockAndAFailedLock) {
  unlockedVault();
  std::string text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("Lock vault"));
  EXPECT_THAT(text, Not(HasSubstr("Set vault password")));

  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
  lockVault();
  waitForVaultWork();
  text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Lock vault"), HasSubstr("Vault could not be locked."),
                          HasSubstr("Start indexing")));

  // The longest message there, after a failed lock at close, wraps within
  // the window instead of running off its edge.
  EXPECT_FALSE(handleCloseRequest());
  waitForVaultWork();
  EXPECT_FALSE(handleCloseRequest());
  text = ui_.frames();
  EXPECT_THAT(text, HasSubstr(kCloseAgainMessage));
  // Every glyph of it is drawn (glyphs past the window's edge are not).
  std::string drawn = ui_.drawnIn("Tarnwick", kMessageColour);
  std::erase(drawn, '|');
  std::string shown = g_vaultScreen.message;
  std::erase(shown, ' ');
  EXPECT_EQ(drawn, shown);
}

TEST_F(Screens, LockedVaultShowsOnlyTheUnlockCard) {
  unlockedVault();
  lockVault();
  waitForVaultWork();
  copyToBuffer("not-the-password", g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  const std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Tarnwick vault"), HasSubstr("Your index is encrypted. Enter the vault password."),
                          HasSubstr("Unlock"), HasSubstr("Wrong password."),
                          HasSubstr("Forgot password? Reset index")));
  EXPECT_THAT(text, Not(HasSubstr("Start indexing")));
  EXPECT_THAT(text, Not(HasSubstr("not-the-password")));  // masked
  EXPECT_FALSE(g_indexStatus.dataReady);  // the locked screen never opens the index
}

// The keyboard alone: each password box has the keys when it shows, Tab
// moves to the second box, Enter does what the button does, and Escape
// cancels the dialog.
TEST_F(Screens, PasswordsAreTypedAndEnteredWithTheKeyboard) {
  twoFiles();
  requestVaultSetup();
  ui_.frames();
  ui_.frame(kPassword);
  ui_.press(ImGuiKey_Tab);
  ui_.frame(kPassword);
  // Escape cancels: the dialog goes and so does what was typed.
  ui_.press(ImGuiKey_Escape);
  EXPECT_THAT(ui_.frames(), Not(HasSubstr("Confirm password")));
  EXPECT_EQ(g_vaultScreen.password[0], '\0');
  EXPECT_EQ(g_vaultScreen.confirm[0], '\0');

  requestVaultSetup();
  ui_.frames();
  ui_.frame(kPassword);
  ui_.press(ImGuiKey_Tab);
  ui_.frame(kPassword);
  ui_.press(ImGuiKey_Enter);
  EXPECT_STREQ(g_vaultScreen.working, "Encrypting the index...");
  // While it works the dialog takes nothing, Escape included.
  ui_.press(ImGuiKey_Escape);
  EXPECT_THAT(ui_.frames(), AllOf(HasSubstr("Confirm password"), HasSubstr("Encrypting the index...")));
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.enabled);
  lockVault();
  waitForVaultWork();

  ui_.frames();
  ui_.frame("not-the-password");
  ui_.press(ImGuiKey_Enter);
  EXPECT_STREQ(g_vaultScreen.working, "Unlocking the index...");
  waitForVaultWork();
  EXPECT_EQ(g_vaultScreen.message, "Wrong password.");
  // The box has the keys again once the screen is back: a new try needs
  // no click (the library's Ctrl+A selects the old text).
  ui_.frames();
  ui_.press(ImGuiKey_A, /*ctrl=*/true);
  ui_.frame(kPassword);
  ui_.press(ImGuiKey_Enter);
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_TRUE(g_indexStatus.dataReady);
}

TEST_F(Screens, SetPasswordDialog) {
  ASSERT_TRUE(ensureData());
  requestVaultSetup();
  copyToBuffer("short", g_vaultScreen.password, sizeof g_vaultScreen.password);
  setVaultPassword();
  waitForVaultWork();
  const std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Set vault password"), HasSubstr("The index will be encrypted with this password."),
                          HasSubstr("Confirm password"), HasSubstr("Set password"), HasSubstr("Cancel"),
                          HasSubstr("Passwords must match and be at least 6 characters.")));
  EXPECT_THAT(text, Not(HasSubstr("short")));
  EXPECT_FALSE(g_vaultScreen.showSetup);
}

TEST_F(Screens, TheDialogStaysOpenAfterASuccessAndTheButtonBehindItChanges) {
  twoFiles();
  requestVaultSetup();
  ui_.frames();
  fillPasswordBoxes();
  setVaultPassword();
  // Until the result is applied the dialog says what happens, over a card
  // that stands for the closed index.
  std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Encrypting the index..."), HasSubstr("The index will be encrypted with this password."),
                          HasSubstr("Set password")));
  EXPECT_THAT(text, Not(HasSubstr("Lock vault")));
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.enabled);
  text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Lock vault"), HasSubstr("The index will be encrypted with this password.")));
  EXPECT_THAT(text, Not(AnyOf(HasSubstr(kPassword), HasSubstr("Encrypting the index..."))));
}

// Drawing never runs a frame's tasks here, so a vault operation stays
// "under way" until the test applies its result: what the window shows
// meanwhile is fixed, however fast the work itself.
TEST_F(Screens, WhileTheVaultWorksOnlyWhatItDoesShowsAndTheIndexStaysClosed) {
  unlockedVault();

  struct Step {
    void (*action)();
    const char* shown;
    const char* afterwards;
  };
  const Step steps[] = {{lockVault, "Locking the index...", "Forgot password? Reset index"},
                        {unlockVault, "Unlocking the index...", "Lock vault"}};
  for (const Step& step : steps) {
    copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
    step.action();
    const std::string text = ui_.frames();
    EXPECT_THAT(text, AllOf(HasSubstr("Tarnwick vault"), HasSubstr(step.shown)));
    EXPECT_THAT(text, Not(AnyOf(HasSubstr("Lock vault"), HasSubstr("Forgot password"), HasSubstr("Start indexing"))));
    EXPECT_FALSE(g_indexStatus.dataReady) << step.shown;  // the frames did not reopen it under the vault
    step.action();  // a second click while it works starts nothing
    waitForVaultWork();
    EXPECT_FALSE(vaultWorkRunning());
    EXPECT_THAT(ui_.frames(), AllOf(HasSubstr(step.afterwards), Not(HasSubstr(step.shown))));
  }
}

TEST_F(Screens, FolderBrowser) {
  ASSERT_TRUE(ensureData());
  std::filesystem::create_directories(dir_ / "tree/Music");
  openFolderBrowser(dir_ / "tree");
  const std::string text = ui_.frames();
  EXPECT_THAT(text, AllOf(HasSubstr("Choose a folder to index"), HasSubstr("Up"), HasSubstr("Home"),
                          HasSubstr("Music/"), HasSubstr("Choose this folder"), HasSubstr("Cancel")));
  cancelFolderBrowser();
  EXPECT_THAT(ui_.frames(), Not(HasSubstr("Choose this folder")));
}

TEST_F(Screens, TypingIntoTheSearchBoxSearchesAsYouType) {
  twoFiles();
  ui_.frames(2);  // the search box takes the keyboard when the screen shows
  ui_.frame("r");
  EXPECT_EQ(g_searchBox.lastQuery, "r");
  ui_.frame("ep");
  EXPECT_EQ(g_searchBox.lastQuery, "rep");
  waitForSearch();
  EXPECT_EQ(g_results.hits.size(), 2u);
  EXPECT_EQ(g_results.selected, 0);
  EXPECT_THAT(ui_.frames(), HasSubstr("report-old.md"));
}

TEST_F(Screens, ScanRequestedOnTheCommandLineStartsOnTheFirstReadyFrame) {
  setRoot(dir_ / "home");
  g_launch.scanRequested = true;
  ui_.frames(1);
  EXPECT_FALSE(g_launch.scanRequested);
  EXPECT_GT(g_state.startedAt, 0);
  ASSERT_TRUE(app_test::waitFor([] { return !g_state.running; }));
}

}  // namespace
