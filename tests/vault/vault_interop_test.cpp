// Vault files written by other builds open here: the Windows build's
// (tests/vault/data/windows_vault.bin, made under Wine by
// tools/windows/make_windows_vault.sh) and this build's own files of both
// formats that the Windows tests read (tests/windows/data).

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

class VaultInterop : public VaultFixture {
 protected:
  // Puts `file` in place as vault.bin and unlocks it; the number of files
  // that match the full-text query `match` in the index it held, or -1.
  int64_t unlockAndFind(const std::string& file, const std::string& password, const std::string& match) {
    const std::string sealed = readFile(file);
    EXPECT_FALSE(sealed.empty()) << "missing " << file;
    createDirectories(native(folder));
    writeFile(vaultFile, sealed);
    Vault vault;
    EXPECT_EQ(vault.unlock("not the password"), kVaultWrongPassword);
    const int result = vault.unlock(password);
    EXPECT_EQ(result, kVaultOk) << vaultProblemText(vault.problem());
    if (result != kVaultOk) return -1;
    IndexConnection index(plain);
    const std::string sql = "SELECT count(*) FROM fts WHERE fts MATCH '" + match + "'";
    const int64_t found = index.number(sql.c_str());
    index.close();
    // Locked again here, it opens again, in the current format.
    EXPECT_EQ(vault.lock(), kVaultOk);
    EXPECT_EQ(bytes("vault.bin").substr(0, 4), "TWV2");
    Vault fresh;
    EXPECT_EQ(fresh.unlock(password), kVaultOk);
    return found;
  }
};

TEST_F(VaultInterop, TheWindowsBuildsVaultOpens) {
  const std::string file = std::string(TARNWICK_VAULT_TEST_DATA) + "/windows_vault.bin";
  EXPECT_EQ(readFile(file).substr(0, 4), "TWV2");
  EXPECT_EQ(unlockAndFind(file, "windows vault password 2", "name:windowsmade"), 1);
}

TEST_F(VaultInterop, TheFilesMadeForTheWindowsTestsOpenHereToo) {
  for (const char* name : {"linux_vault.bin", "linux_vault_twv1.bin"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(TARNWICK_WINDOWS_TEST_DATA) + "/" + name;
    EXPECT_EQ(unlockAndFind(file, "linux vault password 1", "name:heliotrope AND content:marigold"), 1);
  }
}

}  // namespace
