// The vault on Windows: CNG and Argon2 under the vault file format, round
// trips, and vault files that cross between the builds: the Linux build's
// vault files (tests/windows/data/linux_vault.bin in the current format,
// made by tools/windows/make_linux_vault.sh, and linux_vault_twv1.bin in the
// first) unlock here, and a vault written here is handed to
// tools/windows/test.sh, which unlocks it with the Linux build (and
// tools/windows/make_windows_vault.sh keeps one in tests/vault/data for the
// Linux tests).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "vault/vault.h"
#include "windows_fixture.h"

namespace {

// What tools/windows/make_linux_vault.sh put into the Linux vault.
constexpr const char* kLinuxVaultPassword = "linux vault password 1";
constexpr const char* kLinuxWord = "marigold";
constexpr const char* kLinuxFileName = "linux-made heliotrope.txt";
// What this test puts into the vault for the Linux build (test.sh checks).
constexpr const char* kWindowsVaultPassword = "windows vault password 2";
constexpr const char* kWindowsWord = "windowsmade";

// The folder of the test data: TARNWICK_TEST_DATA, else the source tree's
// folder as Wine sees it (drive Z: is the Unix root).
std::string testDataFolder() {
  const std::string given = nativeToUtf8(environmentVariable("TARNWICK_TEST_DATA"));
  if (!given.empty()) return given;
  std::string unixPath = TARNWICK_WINDOWS_TEST_DATA;
  for (char& c : unixPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unixPath;
}

// Vault files of the tests are small.
constexpr uint64_t kTestFileLimit = uint64_t{64} << 20;

bool readAll(const NativeString& path, std::vector<uint8_t>& out) {
  return readWholeFile(path, kTestFileLimit, out) == WholeFileRead::kOk;
}

// The size of the vault file of an index of `plainBytes` bytes.
size_t vaultBytesFor(size_t plainBytes) {
  const size_t segments = plainBytes == 0 ? 1 : (plainBytes - 1) / kVaultSegmentBytes + 1;
  return kVaultHeaderBytes + plainBytes + segments * kCryptoTagBytes;
}

class WindowsVault : public ::testing::Test {
 protected:
  // An index with one record, written where the vault looks for it.
  void makeIndex(const std::string& name, const std::string& content) {
    Database db;
    ASSERT_TRUE(db.open(vault.databasePath()));
    FileRecord record;
    record.path = "C:\\Users\\" + kCyrillicName + "\\" + name;
    record.name = name;
    record.parent = "C:\\Users\\" + kCyrillicName;
    record.ext = "txt";
    record.kind = "text";
    record.content = content;
    record.size = static_cast<int64_t>(content.size());
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.upsert(record));
    ASSERT_TRUE(db.commit());
  }

  // Hits for `word` in the plain index.
  std::vector<SearchHit> search(const std::string& word) {
    Database db;
    EXPECT_TRUE(db.open(vault.databasePath()));
    return db.search(word, 250);
  }

  TempDir dir;
  const std::string localAppData = dir / kCjkName;  // a data folder outside ASCII
  ScopedEnv local{"LOCALAPPDATA", localAppData.c_str()};
  Vault vault;
};

TEST_F(WindowsVault, SetupLockAndUnlockRoundTrip) {
  makeIndex("round trip.txt", "the sesame word");
  std::vector<uint8_t> plain;
  ASSERT_TRUE(readAll(vault.databasePath(), plain));
  ASSERT_EQ(vault.setup("correct horse"), kVaultOk);
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(readAll(vault.vaultPath(), sealed));
  ASSERT_EQ(sealed.size(), vaultBytesFor(plain.size()));
  EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "TWV2");
  EXPECT_TRUE(vault.exists());

  ASSERT_EQ(vault.lock(), kVaultOk);
  EXPECT_FALSE(vault.plainExists());
  EXPECT_EQ(vault.lock(), kVaultNothing);  // nothing left to lock

  Vault fresh;  // a new start: no key in memory
  EXPECT_EQ(fresh.unlock("wrong horse"), kVaultWrongPassword);
  EXPECT_FALSE(fresh.plainExists());
  ASSERT_EQ(fresh.unlock("correct horse"), kVaultOk);
  std::vector<uint8_t> restored;
  ASSERT_TRUE(readAll(fresh.databasePath(), restored));
  EXPECT_EQ(restored, plain);
  EXPECT_EQ(search("sesame").size(), 1u);
}

TEST_F(WindowsVault, AlteredVaultFilesAreRefused) {
  makeIndex("x.txt", "content");
  ASSERT_EQ(vault.setup("correct horse"), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(readAll(vault.vaultPath(), sealed));
  sealed[sealed.size() - 1] ^= 1;
  writeFile(nativeToUtf8(vault.vaultPath()), std::string(sealed.begin(), sealed.end()));
  Vault fresh;
  EXPECT_EQ(fresh.unlock("correct horse"), kVaultWrongPassword);
  writeFile(nativeToUtf8(vault.vaultPath()), "TWV0 and not a vault at all, longer than fifty-six bytes....");
  EXPECT_EQ(fresh.unlock("correct horse"), kVaultFailed);
}

TEST_F(WindowsVault, UnlocksTheVaultsTheLinuxBuildWrote) {
  struct Case {
    const char* file;
    const char* magic;
  };
  const Case cases[] = {{"linux_vault.bin", "TWV2"}, {"linux_vault_twv1.bin", "TWV1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string linuxVault = readFile(testDataFolder() + "\\" + c.file);
    ASSERT_GT(linuxVault.size(), kVaultHeaderBytes) << "missing " << testDataFolder() << "\\" << c.file;
    EXPECT_EQ(linuxVault.substr(0, 4), c.magic);
    ASSERT_TRUE(ensureDataFolder());
    Vault here;
    here.reset();
    writeFile(nativeToUtf8(here.vaultPath()), linuxVault);
    EXPECT_EQ(here.unlock("not the password"), kVaultWrongPassword);
    ASSERT_EQ(here.unlock(kLinuxVaultPassword), kVaultOk);
    const std::vector<SearchHit> hits = search(kLinuxWord);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, kLinuxFileName);
    // Locked again here (in the current format), it still opens with the
    // same password.
    ASSERT_EQ(here.lock(), kVaultOk);
    EXPECT_EQ(readFile(nativeToUtf8(here.vaultPath())).substr(0, 4), "TWV2");
    Vault fresh;
    EXPECT_EQ(fresh.unlock(kLinuxVaultPassword), kVaultOk);
  }
}

// Nothing but an index is locked over a vault, on Windows too; and a
// half-written decrypted copy is a remnant to delete.
TEST_F(WindowsVault, ALockOfAFileThatIsNoIndexIsRefused) {
  makeIndex("x.txt", "content");
  ASSERT_EQ(vault.setup("correct horse"), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  ASSERT_EQ(vault.unlock("correct horse"), kVaultOk);
  const std::string sealed = readFile(nativeToUtf8(vault.vaultPath()));
  writeFile(nativeToUtf8(vault.databasePath()), std::string(100000, '\0'));
  EXPECT_EQ(vault.lock(), kVaultFailed);
  EXPECT_EQ(vault.problem(), VaultProblem::kNotAnIndex);
  EXPECT_EQ(readFile(nativeToUtf8(vault.vaultPath())), sealed);
  writeFile(nativeToUtf8(vault.databasePath()) + ".tmp", "half of a decrypted index");
  EXPECT_TRUE(vault.removeCrashRemnants());
  EXPECT_FALSE(vault.plainExists());
  EXPECT_FALSE(pathExists(vault.databasePath() + L".tmp"));
  EXPECT_EQ(vault.unlock("correct horse"), kVaultOk);
  EXPECT_EQ(search("content").size(), 1u);
}

// Writes a vault for tools/windows/test.sh to unlock with the Linux build:
// to the folder TARNWICK_INTEROP_OUT, as windows_vault.bin.
TEST_F(WindowsVault, WritesAVaultForTheLinuxBuild) {
  const std::string out = nativeToUtf8(environmentVariable("TARNWICK_INTEROP_OUT"));
  if (out.empty()) GTEST_SKIP() << "TARNWICK_INTEROP_OUT names no folder";
  makeIndex(std::string(kWindowsWord) + " " + kEmojiName + ".txt", "written on windows: heliotrope");
  ASSERT_EQ(vault.setup(kWindowsVaultPassword), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(readAll(vault.vaultPath(), sealed));
  ASSERT_TRUE(createDirectories(native(out)));
  writeFile(out + "\\windows_vault.bin", std::string(sealed.begin(), sealed.end()));
  EXPECT_EQ(readFile(out + "\\windows_vault.bin").size(), sealed.size());
}

}  // namespace
