// The vault commands, with passwords on standard input.
#include <csignal>
#include <thread>

#include "cli/cli_fixture.h"
#include "platform/fs.h"
#include "platform/lock_file.h"

namespace {

// Compared with the whole of standard error, line end included, so any further output of a refused
// command fails the test.
constexpr const char* kLocked = "tarnwick-cli: The index is encrypted. Unlock it first.\n";

class CliVault : public CliTest {
 protected:
  // The word "okapi" is in the file's text but not in its name, so a search that finds the file by
  // it shows that the stored text is there, not just the path.
  CliVault() {
    root_ = dir_ / "tree";
    writeFile(root_ + "/letter.txt", "confidential okapi\n");
  }

  // Returns the output with its line end and drops the exit code, so callers compare with
  // "locked\n" and the like. Asking is not without effect: a broken plain file beside a vault is
  // deleted on the way.
  std::string status() { return run({"vault", "status"}).out; }

  // A scanned index under a vault with the password "secret1", unlocked.
  void setUpUnlocked() {
    // The scan has to come first, since setup without an index ends with 1. A failed ASSERT in
    // this helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(run({"scan", root_}).exitCode, 0);
    const CliResult setup = run({"vault", "setup"}, "secret1\nsecret1\n");
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    ASSERT_EQ(status(), "unlocked\n");
  }

  std::string root_;
};

TEST_F(CliVault, StatusFollowsSetupLockUnlockReset) {
  EXPECT_EQ(status(), "no vault\n");
  EXPECT_EQ(run({"vault", "status"}).exitCode, 0);
  setUpUnlocked();
  // The first four bytes name the vault format: TWV2 is what the tool writes now, TWV1 is the
  // older one it still opens.
  EXPECT_EQ(readFile(env_.vaultPath()).substr(0, 4), "TWV2");
  // Only the owner may read or write the vault (octal 0600).
  EXPECT_EQ(fileMode(env_.vaultPath()), 0600);

  const CliResult lock = run({"vault", "lock"}, "secret1\n");
  EXPECT_EQ(lock.exitCode, 0) << lock.err;
  EXPECT_EQ(status(), "locked\n");
  EXPECT_TRUE(noPlainIndexFiles());
  EXPECT_FALSE(std::filesystem::exists(env_.dataFolder() + "/vault.bin.old"));  // the replaced vault

  const CliResult unlock = run({"vault", "unlock"}, "secret1\n");
  EXPECT_EQ(unlock.exitCode, 0) << unlock.err;
  EXPECT_EQ(status(), "unlocked\n");
  EXPECT_EQ(run({"search", "okapi"}).out, root_ + "/letter.txt\n") << "the index came back whole";

  EXPECT_EQ(run({"vault", "reset", "--yes"}).exitCode, 0);
  EXPECT_EQ(status(), "no vault\n");
  // Reset has to remove every form the data can take: the vault, its temporary and replaced
  // copies, and the plain index with SQLite's write-ahead log and shared-memory files.
  for (const char* name : {"vault.bin", "vault.bin.tmp", "vault.bin.old", "index.sqlite", "index.sqlite-wal",
                           "index.sqlite-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(env_.dataFolder() + "/" + name)) << name;
  }
}

TEST_F(CliVault, ChangesMadeWhileUnlockedAreLocked) {
  setUpUnlocked();
  // This file is added after setup made the vault. If lock merely deleted the plain index and kept
  // the existing vault, the unlock below would bring back an index without "tapir".
  writeFile(root_ + "/later.txt", "addendum tapir\n");
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  ASSERT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 0);
  EXPECT_EQ(run({"search", "tapir"}).out, root_ + "/later.txt\n");
}

TEST_F(CliVault, WrongPasswordChangesNothing) {
  setUpUnlocked();
  // Both files are compared byte by byte. The comparisons stand inside EXPECT_TRUE, so a failure
  // does not print the binary contents.
  const std::string vaultBefore = readFile(env_.vaultPath());
  const std::string indexBefore = readFile(env_.indexPath());

  const CliResult lock = run({"vault", "lock"}, "wrong-password\n");
  EXPECT_EQ(lock.exitCode, 2);
  EXPECT_TRUE(isOneErrorLine(lock.err)) << lock.err;
  EXPECT_NE(lock.err.find("Wrong password."), std::string::npos);
  EXPECT_EQ(status(), "unlocked\n");
  EXPECT_TRUE(readFile(env_.vaultPath()) == vaultBefore) << "the vault is not rewritten";
  EXPECT_TRUE(readFile(env_.indexPath()) == indexBefore);

  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  // A new snapshot is needed here, because the successful lock has written the vault again since
  // the first one was taken.
  const std::string locked = readFile(env_.vaultPath());
  const CliResult unlock = run({"vault", "unlock"}, "secret2\n");
  EXPECT_EQ(unlock.exitCode, 2);
  EXPECT_EQ(status(), "locked\n");
  EXPECT_TRUE(readFile(env_.vaultPath()) == locked);
  EXPECT_TRUE(noPlainIndexFiles());
}

TEST_F(CliVault, LockedIndexRefusesEveryOtherCommandAndCreatesNoPlainFile) {
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  // The link gives the data folder a second name. The index must be recognised as the same file
  // however its path is spelled, or --db would be a way past the locked state.
  std::filesystem::create_directory_symlink(env_.dataFolder(), dir_ / "alias");
  const std::vector<std::vector<std::string>> calls = {
      {"search", "okapi"},
      {"search", "okapi", "--db", env_.indexPath()},  // the same index by name
      {"scan", root_, "--db", dir_ / "alias/../alias/index.sqlite"},  // ... and through a link
      {"count"},
      {"scan", root_},
      {"extract", root_ + "/letter.txt"},
  };
  // The check for plain files runs after every call, so the command that created one is the one
  // reported. Even extract is refused, although it reads a single file and has no --db option.
  for (const auto& args : calls) {
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args.front();
    EXPECT_EQ(r.err, kLocked) << args.front();
    EXPECT_EQ(r.out, "") << args.front();
    EXPECT_TRUE(noPlainIndexFiles()) << args.front();
  }
  // Another index is not the vault's business.
  EXPECT_EQ(run({"scan", root_, "--db", dir_ / "other.sqlite"}).exitCode, 0);
  EXPECT_EQ(run({"search", "okapi", "--db", dir_ / "other.sqlite"}).exitCode, 0);
}

TEST_F(CliVault, SetupAsksTwiceAndChecksTheLength) {
  // With an index in place, the failures below come from the passwords; without one, setup would
  // end with 1 whatever was typed.
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  struct Case {
    const char* label;
    std::string input;
    int code;
  };
  const Case cases[] = {
      {"differ", "secret1\nsecret2\n", 3},
      {"too short", "short\nshort\n", 3},
      {"no second line", "secret1\n", 3},
      {"no input", "", 3},
  };
  // No attempt may leave a vault behind, so every row starts from the same state. The "too short"
  // row has two equal lines of five characters, so only the length can be at fault; "secret1",
  // with seven, is accepted elsewhere.
  for (const Case& c : cases) {
    const CliResult r = run({"vault", "setup"}, c.input);
    EXPECT_EQ(r.exitCode, c.code) << c.label;
    EXPECT_TRUE(isOneErrorLine(r.err)) << c.label << ": " << r.err;
    EXPECT_EQ(status(), "no vault\n") << c.label;
  }
  // Windows line ends from a piped file are not part of the password.
  ASSERT_EQ(run({"vault", "setup"}, "secret1\r\nsecret1\r\n").exitCode, 0);
  // Lock is given the password without "\r". Had setup kept the carriage return as part of it,
  // this would end with 2 for a wrong password.
  EXPECT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
}

TEST_F(CliVault, SetupWhileUnlockedChangesThePasswordOfItsHolderOnly) {
  setUpUnlocked();
  // While a vault is unlocked, setup reads three lines: the current password, then the new one
  // twice. The two new ones agree here, so the 2 comes from the wrong first line.
  EXPECT_EQ(run({"vault", "setup"}, "guess-me\nnewpass1\nnewpass1\n").exitCode, 2);
  ASSERT_EQ(run({"vault", "setup"}, "sekjoz7\narvgmin5\nbqzkvsl0\n").exitCode, 0);
  // The old password must be dead after the change. The refusal leaves the index unlocked, which
  // the next lock relies on.
  EXPECT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 2);
  EXPECT_EQ(run({"vault", "lock"}, "newpass1\n").exitCode, 0);
  EXPECT_EQ(run({"vault", "unlock"}, "newpass1\n").exitCode, 0);
}

TEST_F(CliVault, NothingToWorkOnGivesOne) {
  // The order of calls carries the test: three calls with neither index nor vault, then one while
  // unlocked, then two while locked. The passwords are right throughout, so each 1 comes from the
  // state and not from a wrong password.
  EXPECT_EQ(run({"vault", "setup"}, "secret1\nsecret1\n").exitCode, 1) << "no index to encrypt";
  EXPECT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 1) << "no vault";
  EXPECT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 1) << "no vault";
  setUpUnlocked();
  EXPECT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 1) << "unlocked already; would discard changes";
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  EXPECT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 1) << "locked already";
  EXPECT_EQ(run({"vault", "setup"}, "secret1\nsecret1\n").exitCode, 1) << "locked: nothing plain to encrypt";
}

TEST_F(CliVault, ResetAsksForYes) {
  setUpUnlocked();
  // Only the full word is consent: end of input, "y" and a line that merely begins with it in
  // capitals all count as no. The status check shows that the next answer meets an untouched
  // vault.
  for (const char* answer : {"", "no\n", "y\n", "YES please\n"}) {
    const CliResult r = run({"vault", "reset"}, answer);
    EXPECT_EQ(r.exitCode, 1) << answer;
    EXPECT_TRUE(isOneErrorLine(r.err)) << r.err;
    EXPECT_EQ(status(), "unlocked\n") << answer;
  }
  EXPECT_EQ(run({"vault", "reset"}, "yes\n").exitCode, 0);
  EXPECT_EQ(status(), "no vault\n");
  EXPECT_TRUE(noPlainIndexFiles());
}

TEST_F(CliVault, VaultOperationsWaitForNoOneAndFailWhileTheIndexIsOpen) {
  setUpUnlocked();
  {
    // The lock is held by the test process while the tool runs as a child. A shared lock, as a
    // reader would hold, is enough to stop both lock and reset. It is released at the end of this
    // block, so the lock after it can succeed.
    FileLock other;  // another process with the index open
    ASSERT_TRUE(other.acquire(env_.dataFolder() + "/index.lock", LockKind::kShared, 0));
    const CliResult lock = run({"vault", "lock"}, "secret1\n");
    EXPECT_EQ(lock.exitCode, 3) << lock.err;
    EXPECT_NE(lock.err.find("The index is in use by another Tarnwick process."), std::string::npos) << lock.err;
    EXPECT_EQ(status(), "unlocked\n");
    EXPECT_EQ(run({"vault", "reset", "--yes"}).exitCode, 3);
    EXPECT_EQ(status(), "unlocked\n");
  }
  EXPECT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
}

// A plain file beside the vault that does not open as an index (what a
// crash during an unlock of an older version left) is no unlocked index:
// it is deleted, the vault counts as locked, and unlock works.
TEST_F(CliVault, APlainFileThatIsNoIndexBesideTheVaultIsACrashRemnant) {
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  ASSERT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 0);
  // The plain index can be read only while unlocked, as locking removes it; hence the extra round
  // of unlock and lock before the cases.
  const std::string index = readFile(env_.indexPath());
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  struct Case {
    const char* name;
    std::string content;
  };
  // The halved index still begins with a proper SQLite header, so looking at the first bytes alone
  // would take it for an index. The zeros fail already at the header.
  const Case cases[] = {
      {"a truncated index", index.substr(0, index.size() / 2)},
      {"zeros", std::string(100000, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(env_.indexPath(), c.content);
    const CliResult count = run({"count"});
    EXPECT_EQ(count.exitCode, 4) << count.err;  // locked, not "cannot be read"
    EXPECT_EQ(count.err, kLocked);
    // The broken file is written again before each command, because the command before has deleted
    // it. Otherwise status and unlock would meet a plain locked vault and show nothing about
    // remnants.
    writeFile(env_.indexPath(), c.content);
    EXPECT_EQ(status(), "locked\n");
    EXPECT_FALSE(std::filesystem::exists(env_.indexPath()));
    writeFile(env_.indexPath(), c.content);
    // A leftover temporary file must not stop the unlock either, and must be gone afterwards.
    writeFile(env_.indexPath() + ".tmp", c.content);
    const CliResult unlock = run({"vault", "unlock"}, "secret1\n");
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    EXPECT_FALSE(std::filesystem::exists(env_.indexPath() + ".tmp"));
    EXPECT_EQ(run({"search", "okapi"}).out, root_ + "/letter.txt\n");
    // Locks again so that the next case also starts with a vault and no plain index.
    ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  }
}

// Locking a file that is not an index would replace the only good copy of
// the index with garbage: it is refused, and the vault kept. (Beside a
// vault such a file is a crash remnant, and goes.)
TEST_F(CliVault, LockOfAFileThatIsNoIndexIsRefused) {
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  const std::string vaultBefore = readFile(env_.vaultPath());
  ASSERT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 0);
  // Overwrites the unlocked index with 39 * 1,048,576 = 40,894,464 zero bytes, all in one file at
  // the index's own path.
  writeFile(env_.indexPath(), std::string(39u << 20, '\0'));
  const CliResult lock = run({"vault", "lock"}, "secret1\n");
  EXPECT_EQ(lock.exitCode, 3);
  EXPECT_TRUE(isOneErrorLine(lock.err)) << lock.err;
  EXPECT_NE(lock.err.find("did not open as an index"), std::string::npos) << lock.err;
  EXPECT_NE(lock.err.find("nothing was locked"), std::string::npos) << lock.err;
  // The snapshot dates from before the unlock, so equality shows that neither the unlock nor the
  // refused lock wrote to the vault.
  EXPECT_TRUE(readFile(env_.vaultPath()) == vaultBefore);
  // With the vault kept, the broken file counts as a remnant, so the state is "locked" again and
  // the unlock below restores the index from the vault.
  EXPECT_EQ(status(), "locked\n");
  ASSERT_EQ(run({"vault", "unlock"}, "secret1\n").exitCode, 0);
  EXPECT_EQ(run({"search", "okapi"}).out, root_ + "/letter.txt\n");
}

TEST_F(CliVault, ResetWhileAnotherProcessHoldsTheIndexSaysSoAndKeepsTheVault) {
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  // Lives until the end of the test, so reset and unlock both meet it. No plain index exists at
  // this point: it is the lock file that decides, not whether there is an index to open.
  FileLock other;
  ASSERT_TRUE(other.acquire(env_.dataFolder() + "/index.lock", LockKind::kShared, 0));
  const CliResult reset = run({"vault", "reset", "--yes"});
  EXPECT_EQ(reset.exitCode, 3);
  EXPECT_EQ(reset.err, "tarnwick-cli: The index is in use by another Tarnwick process. The vault was kept.\n");
  EXPECT_EQ(status(), "locked\n");
  const CliResult unlock = run({"vault", "unlock"}, "secret1\n");
  EXPECT_EQ(unlock.exitCode, 3);
  EXPECT_NE(unlock.err.find("The index is in use by another Tarnwick process."), std::string::npos) << unlock.err;
}

// A vault of the first format (written by the first version, here by its
// Linux build) opens, and the next lock rewrites it in the current one.
TEST_F(CliVault, AVaultOfTheFirstFormatOpensAndIsRewrittenAtTheNextLock) {
  // The test works on a copy in the data folder, so the stored sample keeps its old format when
  // the tool rewrites the vault.
  const std::string legacy = readFile(TARNWICK_FIRST_FORMAT_VAULT);
  ASSERT_EQ(legacy.substr(0, 4), "TWV1");
  // No command has run yet in this test, so the folder is made by hand before the vault is put
  // into it.
  std::filesystem::create_directories(env_.dataFolder());
  writeFile(env_.vaultPath(), legacy);
  EXPECT_EQ(status(), "locked\n");
  EXPECT_EQ(run({"vault", "unlock"}, "not the password\n").exitCode, 2);
  const CliResult unlock = run({"vault", "unlock"}, "linux vault password 1\n");
  ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
  // The index in the sample was not made from this test's tree, so only the file name is looked
  // for and not a full path under root_.
  EXPECT_NE(run({"search", "marigold"}).out.find("linux-made heliotrope.txt"), std::string::npos);
  ASSERT_EQ(run({"vault", "lock"}, "linux vault password 1\n").exitCode, 0);
  EXPECT_EQ(readFile(env_.vaultPath()).substr(0, 4), "TWV2");
  // Opening the rewritten vault once more shows that the contents, and not just the format mark,
  // survived the change.
  ASSERT_EQ(run({"vault", "unlock"}, "linux vault password 1\n").exitCode, 0);
  EXPECT_NE(run({"search", "marigold"}).out.find("linux-made heliotrope.txt"), std::string::npos);
}

TEST_F(CliVault, CtrlCAtThePromptChangesNothing) {
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  const std::string vaultBefore = readFile(env_.vaultPath());
  CliProcess unlock;
  // Input stays open without a line in it. If it were closed, the prompt would see the end of
  // input and the tool could finish before the signal comes.
  ASSERT_TRUE(unlock.start({cliPath(), "vault", "unlock"}, env_, "", /*keepInputOpen=*/true));
  // A signal sent before the tool has set up its handling would kill it by the default action, and
  // killedBySignal would be true.
  std::this_thread::sleep_for(std::chrono::seconds(1));  // it waits for a password now
  unlock.signal(SIGINT);
  const CliResult r = unlock.wait(std::chrono::seconds(10));
  EXPECT_FALSE(r.timedOut);
  // 130 is 128 plus 2, the number of SIGINT. The tool returns it as an ordinary exit code, which
  // is why killedBySignal must be false.
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_FALSE(r.killedBySignal) << "the tool ends on its own, cleanly";
  EXPECT_EQ(status(), "locked\n");
  EXPECT_TRUE(noPlainIndexFiles());
  EXPECT_TRUE(readFile(env_.vaultPath()) == vaultBefore);
}

TEST_F(CliVault, PasswordIsNotEchoedOnATerminal) {
  if (::access("/usr/bin/script", X_OK) != 0 || ::access("/bin/sh", X_OK) != 0) GTEST_SKIP();
  setUpUnlocked();
  ASSERT_EQ(run({"vault", "lock"}, "secret1\n").exitCode, 0);
  // The password reaches the terminal a moment after the prompt, as typed.
  const std::string command = "(sleep 2; printf 'secret1\\n') | /usr/bin/script -qec \"'" + cliPath() +
                              "' vault unlock\" /dev/null";
  // script runs the tool on a pseudo-terminal, since with piped input there would be no echo to
  // test. Its -e option passes on the tool's exit code, which the shell returns as that of the
  // last command in the pipe. The sleep matters: a password sent before echo is off would be shown
  // by the terminal itself.
  CliProcess process;
  ASSERT_TRUE(process.start({"/bin/sh", "-c", command}, env_, ""));
  const CliResult r = process.wait(std::chrono::seconds(120));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Seeing the prompt proves that the terminal's output was captured; without this, the next check
  // would also pass on empty output.
  EXPECT_NE(r.out.find("Password: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("secret1"), std::string::npos) << r.out;
  EXPECT_EQ(status(), "unlocked\n");
}

}  // namespace
