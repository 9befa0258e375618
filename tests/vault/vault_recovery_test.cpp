// Interrupted replacements: what a later run finds and restores, and a
// fault injected at every file step of lock and setup.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_seam.h"
#include "platform/lock_file.h"
#include "platform/private_file.h"
#include "support/system_paths.h"
#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

// --- The fault seam: fail the step with number `failAt` (counting from 0);
// with `crash`, every later step fails too, as if the process had died there.
// Steps come from two threads (a vault file is written on a thread of its
// own while the next segments are read), so the plan is shared under a lock.

struct FaultPlan {
  int failAt = -1;  // -1: fail nothing, only record
  bool crash = false;
  int seen = 0;
  std::vector<std::string> trace;
};
FaultPlan g_plan;
std::mutex g_planMutex;

const char* stepName(FileStep step) {
  switch (step) {
    case FileStep::kRead: return "read";
    case FileStep::kCreate: return "create";
    case FileStep::kWrite: return "write";
    case FileStep::kFlush: return "flush";
    case FileStep::kClose: return "close";
    case FileStep::kRename: return "rename";
    case FileStep::kRemove: return "remove";
    case FileStep::kSyncDirectory: return "sync";
  }
  return "?";
}

std::string baseName(const NativeString& path) { return nativeToUtf8(path.substr(path.rfind(kPathSeparator) + 1)); }

bool planHook(FileStep step, const NativeString& path, const NativeString& target) {
  const std::lock_guard<std::mutex> lock(g_planMutex);
  const int index = g_plan.seen++;
  std::string label = std::string(stepName(step)) + " " + baseName(path);
  if (!target.empty()) label += " -> " + baseName(target);
  g_plan.trace.push_back(label);
  if (g_plan.failAt < 0 || index < g_plan.failAt) return true;
  return index > g_plan.failAt && !g_plan.crash;
}

class ScopedFaults {
 public:
  ScopedFaults(int failAt, bool crash) : seam_(privateFileSeam(), {planHook}) {
    const std::lock_guard<std::mutex> lock(g_planMutex);
    g_plan = FaultPlan{failAt, crash, 0, {}};
  }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;

 private:
  ScopedSeam<PrivateFileSeam> seam_;
};

int stepIndex(const std::vector<std::string>& trace, const std::string& label) {
  const auto it = std::find(trace.begin(), trace.end(), label);
  return it == trace.end() ? -1 : static_cast<int>(it - trace.begin());
}

// The last step with `label`, or -1.
int lastStepIndex(const std::vector<std::string>& trace, const std::string& label) {
  const auto it = std::find(trace.rbegin(), trace.rend(), label);
  return it == trace.rend() ? -1 : static_cast<int>(trace.rend() - it) - 1;
}

std::string dump(const std::vector<std::string>& trace) {
  std::string text;
  for (size_t i = 0; i < trace.size(); ++i) text += std::to_string(i) + ": " + trace[i] + "\n";
  return text;
}

// A data folder of its own with an unlocked vault: the vault holds `locked`
// (the index at setup), the working index has grown since to `working`.
struct UnlockedScenario {
  UnlockedScenario() {
    {
      IndexConnection index(plain);
      index.addFiles(1, 30);
    }
    EXPECT_EQ(vault.setup(kPassword), kVaultOk);
    locked = readFile(plain);
    {
      IndexConnection index(plain);
      index.addFiles(31, 30);
    }
    working = readFile(plain);
    EXPECT_NE(locked, working);
  }

  ScopedSeam<KeyDerivationSeam> kdf{keyDerivationSeam(), {kTestKdf}};
  TempDir dir;
  ScopedDataHome home{dir.path()};
  std::string plain = systemPath(dir / "Tarnwick/index.sqlite");
  Vault vault;
  std::string locked;
  std::string working;
};

// The index that a later run gets back: at start-up a plain index is
// dropped when a vault exists, then the vault is unlocked. "" when no vault
// exists (the plain index, if any, is then the index).
std::string indexAfterRestart(const std::string& plain) {
  Vault next;
  if (!next.exists()) return std::string();
  next.deletePlainDatabase();
  EXPECT_EQ(next.unlock(kPassword), kVaultOk);
  return readFile(plain);
}

// What the command-line tool would judge after a crash: a plain index, when
// there is one, opens as an index (it is never reported "unlocked" while it
// cannot be read), and no half-written decrypted copy outlives the next
// look at the data folder.
void expectNoUnreadablePlainIndex(const std::string& plain) {
  Vault judge;
  if (isRegularFile(native(plain))) {
    EXPECT_EQ(judge.inspectPlainIndex(), IndexCheck::kIndex);
  }
  EXPECT_TRUE(judge.removeCrashRemnants());
  EXPECT_FALSE(pathExists(native(plain + ".tmp")));
}

// Crash at each step of lock() and of the clean-up after it: the vault
// always opens, with the index of the last successful lock, or
// with the new one once it was fully on disk and the old one moved aside;
// the plain index goes only after the new vault is in, and the lock is
// complete without the clean-up (the index's space, the old vault).
TEST(VaultInterruption, LockInterruptedAtEveryStep) {
  std::vector<std::string> trace;
  int lockSteps = 0;
  {
    UnlockedScenario clean;
    ScopedFaults record(-1, false);
    ASSERT_EQ(clean.vault.lock(), kVaultOk);
    lockSteps = static_cast<int>(g_plan.trace.size());
    const std::string backup = systemPath(clean.dir / "Tarnwick/vault.bin.old");
    EXPECT_TRUE(isRegularFile(native(backup)));  // locked, the old vault still there
    ASSERT_TRUE(clean.vault.takeLockCleanup().run());
    EXPECT_FALSE(pathExists(native(backup)));
    trace = g_plan.trace;
  }
  const int moveAside = stepIndex(trace, "rename vault.bin -> vault.bin.old");
  const int moveIn = stepIndex(trace, "rename vault.bin.tmp -> vault.bin");
  const int sync = stepIndex(trace, "sync Tarnwick");
  const int plainGone = stepIndex(trace, "remove index.sqlite");
  const int backupGone = lastStepIndex(trace, "remove vault.bin.old");
  ASSERT_TRUE(stepIndex(trace, "flush vault.bin.tmp") < moveAside && moveAside < moveIn && moveIn < sync &&
              sync < plainGone && plainGone < lockSteps && lockSteps <= backupGone)
      << dump(trace);

  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    SCOPED_TRACE("crash at " + dump({trace[static_cast<size_t>(n)]}) + dump(trace));
    UnlockedScenario s;
    {
      ScopedFaults crash(n, /*crash=*/true);
      const bool locked = s.vault.lock() == kVaultOk;
      EXPECT_EQ(locked, n >= lockSteps);
      // A leftover backup takes room and nothing else (the next
      // replacement drops it).
      EXPECT_FALSE(locked && s.vault.takeLockCleanup().run());
    }
    EXPECT_EQ(isRegularFile(native(s.plain)), n <= plainGone);
    expectNoUnreadablePlainIndex(s.plain);
    EXPECT_TRUE(sameBytes(indexAfterRestart(s.plain), n > moveAside ? s.working : s.locked));
  }
}

// A data folder of its own with a locked vault of `locked`, and no plain
// index (the start-up deleted it).
struct LockedScenario {
  LockedScenario() {
    {
      IndexConnection index(plain);
      index.addFiles(1, 40);
    }
    Vault vault;
    EXPECT_EQ(vault.setup(kPassword), kVaultOk);
    locked = readFile(plain);
    EXPECT_EQ(vault.lock(), kVaultOk);
  }

  ScopedSeam<KeyDerivationSeam> kdf{keyDerivationSeam(), {kTestKdf}};
  TempDir dir;
  ScopedDataHome home{dir.path()};
  std::string plain = systemPath(dir / "Tarnwick/index.sqlite");
  std::string locked;
};

// Crash at each step of unlock(): the vault is never touched, and the
// plain index is either absent or whole; never a truncated file in its
// place.
TEST(VaultInterruption, UnlockInterruptedAtEveryStep) {
  std::vector<std::string> trace;
  {
    LockedScenario clean;
    Vault vault;
    ScopedFaults record(-1, false);
    ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
    trace = g_plan.trace;
  }
  const int flush = stepIndex(trace, "flush index.sqlite.tmp");
  const int moveIn = stepIndex(trace, "rename index.sqlite.tmp -> index.sqlite");
  ASSERT_TRUE(flush >= 0 && flush < moveIn) << dump(trace);

  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    SCOPED_TRACE("crash at " + dump({trace[static_cast<size_t>(n)]}) + dump(trace));
    LockedScenario s;
    const std::string vaultBefore = readFile(s.dir / "Tarnwick/vault.bin");
    Vault vault;
    {
      ScopedFaults crash(n, /*crash=*/true);
      EXPECT_NE(vault.unlock(kPassword), kVaultOk);
    }
    EXPECT_TRUE(sameBytes(readFile(s.dir / "Tarnwick/vault.bin"), vaultBefore));
    EXPECT_EQ(isRegularFile(native(s.plain)), n > moveIn);
    if (isRegularFile(native(s.plain))) {
      EXPECT_TRUE(sameBytes(readFile(s.plain), s.locked));
    }
    expectNoUnreadablePlainIndex(s.plain);
    EXPECT_TRUE(sameBytes(indexAfterRestart(s.plain), s.locked));
  }
}

// A setup that changes the password of an unlocked vault, crashed at each
// step: the vault opens with the old password or the new one, to the index
// as it was, and the plain index stays whole.
TEST(VaultInterruption, SetupWhileUnlockedInterruptedAtEveryStep) {
  std::vector<std::string> trace;
  {
    UnlockedScenario clean;
    ScopedFaults record(-1, false);
    ASSERT_EQ(clean.vault.setup("new password"), kVaultOk);
    trace = g_plan.trace;
  }
  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    SCOPED_TRACE("crash at " + dump({trace[static_cast<size_t>(n)]}) + dump(trace));
    UnlockedScenario s;
    {
      ScopedFaults crash(n, /*crash=*/true);
      EXPECT_NE(s.vault.setup("new password"), kVaultOk);
    }
    ASSERT_TRUE(isRegularFile(native(s.plain)));
    EXPECT_TRUE(sameBytes(readFile(s.plain), s.working));
    expectNoUnreadablePlainIndex(s.plain);
    Vault next;
    ASSERT_TRUE(next.exists());
    const int withOld = next.unlock(kPassword);
    if (withOld != kVaultOk) {
      EXPECT_EQ(next.unlock("new password"), kVaultOk);
    }
    EXPECT_TRUE(sameBytes(readFile(s.plain), withOld == kVaultOk ? s.locked : s.working));
  }
}

// A single failed step of lock() (a full disk, an I/O error): the newest
// index is never lost, and a retried lock completes.
TEST(VaultInterruption, LockWithOneFailedStep) {
  std::vector<std::string> trace;
  {
    UnlockedScenario clean;
    ScopedFaults record(-1, false);
    ASSERT_EQ(clean.vault.lock(), kVaultOk);
    trace = g_plan.trace;
  }
  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    SCOPED_TRACE("failed " + dump({trace[static_cast<size_t>(n)]}));
    UnlockedScenario s;
    int result = kVaultOk;
    {
      ScopedFaults fail(n, /*crash=*/false);
      result = s.vault.lock();
    }
    if (isRegularFile(native(s.plain))) {
      EXPECT_NE(result, kVaultOk);
      EXPECT_TRUE(sameBytes(readFile(s.plain), s.working));
      EXPECT_EQ(s.vault.lock(), kVaultOk);  // the retry
    }
    EXPECT_TRUE(sameBytes(indexAfterRestart(s.plain), s.working));
  }
}

// Crash at each step of the first setup: either no vault and the index as it
// was, or a vault that opens to that index.
TEST(VaultInterruption, FirstSetupInterruptedAtEveryStep) {
  const auto makeIndex = [](const std::string& plain) {
    {
      IndexConnection index(plain);
      index.addFiles(1, 30);
    }
    return readFile(plain);
  };
  ScopedSeam kdf(keyDerivationSeam(), {kTestKdf});
  std::vector<std::string> trace;
  {
    TempDir dir;
    ScopedDataHome home(dir.path());
    makeIndex(systemPath(dir / "Tarnwick/index.sqlite"));
    Vault vault;
    ScopedFaults record(-1, false);
    ASSERT_EQ(vault.setup(kPassword), kVaultOk);
    trace = g_plan.trace;
  }
  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    SCOPED_TRACE("crash at " + dump({trace[static_cast<size_t>(n)]}) + dump(trace));
    TempDir dir;
    ScopedDataHome home(dir.path());
    const std::string plain = systemPath(dir / "Tarnwick/index.sqlite");
    const std::string index = makeIndex(plain);
    Vault vault;
    {
      ScopedFaults crash(n, /*crash=*/true);
      EXPECT_NE(vault.setup(kPassword), kVaultOk);
    }
    expectNoUnreadablePlainIndex(plain);
    const std::string restored = indexAfterRestart(plain);
    EXPECT_TRUE(sameBytes(restored.empty() ? readFile(plain) : restored, index));
  }
}

// A failed setup with a new password leaves the old one in force: the vault
// on disk and every later lock stay under it.
bool failTempCreation(FileStep step, const NativeString& path, const NativeString&) {
  return !(step == FileStep::kCreate && baseName(path) == "vault.bin.tmp");
}

TEST(VaultInterruption, FailedSetupKeepsTheOldPassword) {
  UnlockedScenario s;
  int result = kVaultOk;
  {
    ScopedSeam seam(privateFileSeam(), {failTempCreation});
    result = s.vault.setup("new password");
  }
  EXPECT_EQ(result, kVaultFailed);
  ASSERT_EQ(s.vault.lock(), kVaultOk);

  Vault next;
  EXPECT_EQ(next.unlock("new password"), kVaultWrongPassword);
  EXPECT_EQ(next.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(readFile(s.plain), s.working));
}

// --- Leftover files of an interrupted replacement, as a later run finds them.

class VaultLeftovers : public VaultFixture {
 protected:
  void SetUp() override {
    Vault vault;
    makeIndex(10);
    ASSERT_EQ(vault.setup(kPassword), kVaultOk);
    ASSERT_EQ(vault.lock(), kVaultOk);
    older = bytes("vault.bin");
    ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
    growIndex(11, 10);
    ASSERT_EQ(vault.lock(), kVaultOk);
    newer = bytes("vault.bin");
    std::filesystem::remove(vaultFile);
  }

  std::string older;  // a vault of 10 files
  std::string newer;  // a vault of 20 files
};

TEST_F(VaultLeftovers, MissingVaultIsRestoredFromTheNewestCompleteFile) {
  struct Case {
    const char* name;
    const char* vault;  // "old", "new", "" (missing)
    const char* temp;   // "new", "partial", ""
    const char* backup;
    const char* expected;  // vault.bin afterwards, "" for none
  };
  const Case cases[] = {
      {"moved aside, not yet in", "", "new", "old", "new"},
      {"new file only", "", "new", "", "new"},
      {"partial new file", "", "partial", "old", "old"},
      {"backup only", "", "", "old", "old"},
      {"partial new file only", "", "partial", "", ""},
      {"nothing", "", "", "", ""},
      {"new file not yet moved", "old", "new", "", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = [&](const std::string& which) {
      if (which == "old") return older;
      if (which == "new") return newer;
      return newer.substr(0, newer.size() / 2);  // "partial"
    };
    for (const char* name : {"vault.bin", "vault.bin.tmp", "vault.bin.old"}) std::filesystem::remove(path(name));
    if (*c.vault) writeFile(vaultFile, content(c.vault));
    if (*c.temp) writeFile(path("vault.bin.tmp"), content(c.temp));
    if (*c.backup) writeFile(path("vault.bin.old"), content(c.backup));

    Vault vault;
    EXPECT_EQ(vault.exists(), *c.expected != '\0');
    EXPECT_TRUE(sameBytes(bytes("vault.bin"), *c.expected ? content(c.expected) : ""));
    if (std::string(c.expected) == "new" && !*c.vault) {
      EXPECT_FALSE(present("vault.bin.tmp"));
      EXPECT_FALSE(present("vault.bin.old"));  // older than what is in place
    }
  }
}

// The replaced vault goes only beside a whole vault.bin, and only while
// nobody else holds the lock: otherwise it may be the one complete vault.
TEST_F(VaultLeftovers, TheReplacedVaultGoesOnlyBesideAWholeVault) {
  struct Case {
    const char* name;
    const char* vault;  // "new", "partial", "" (missing)
    bool heldElsewhere;
    bool removed;
  };
  const Case cases[] = {
      {"beside the new vault", "new", false, true},
      {"vault missing", "", false, false},
      {"vault cut short", "partial", false, false},
      {"lock held by another process", "new", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(vaultFile);
    if (std::string(c.vault) == "new") writeFile(vaultFile, newer);
    if (std::string(c.vault) == "partial") writeFile(vaultFile, newer.substr(0, newer.size() / 2));
    writeFile(path("vault.bin.old"), older);
    FileLock other;
    if (c.heldElsewhere) {
      ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
    }

    EXPECT_EQ(Vault::removeReplacedVault(), c.removed);
    EXPECT_EQ(present("vault.bin.old"), !c.removed);
  }
}

TEST_F(VaultLeftovers, UnlockRestoresAndOpensTheNewerIndex) {
  writeFile(path("vault.bin.tmp"), newer);
  writeFile(path("vault.bin.old"), older);
  Vault vault;
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  EXPECT_EQ(indexedFiles(), 20);
  EXPECT_TRUE(sameBytes(bytes("vault.bin"), newer));
}

TEST_F(VaultLeftovers, RestoringWaitsWhileAnotherProcessHoldsTheLock) {
  writeFile(path("vault.bin.tmp"), newer);
  FileLock other;
  ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
  Vault vault;
  EXPECT_TRUE(vault.exists());  // it exists, restorable
  EXPECT_FALSE(present("vault.bin"));
  EXPECT_EQ(vault.unlock(kPassword), kVaultFailed);
  EXPECT_TRUE(present("vault.bin.tmp"));

  other.release();
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  EXPECT_EQ(indexedFiles(), 20);
}

// The next write starts from the restored vault, never from a leftover.
TEST_F(VaultLeftovers, WriteVaultAfterAnInterruptionKeepsACompleteVault) {
  writeFile(path("vault.bin.tmp"), newer);
  writeFile(path("vault.bin.old"), older);
  Vault vault;
  ASSERT_EQ(vault.loadKey(kPassword), kVaultOk);
  ASSERT_EQ(vault.writeVault({'x', 'y', 'z'}), kVaultOk);
  EXPECT_FALSE(present("vault.bin.tmp"));
  EXPECT_FALSE(present("vault.bin.old"));
  EXPECT_EQ(bytes("vault.bin").size(), kVaultHeaderBytes + 3 + kCryptoTagBytes);
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), "xyz"));
}

}  // namespace
