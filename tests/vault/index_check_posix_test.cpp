// The index checks on what only POSIX systems make here: links and FIFOs in
// the place of the index.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "index_check_fixture.h"
#include "support/test_files.h"
#include "vault/index_check.h"

namespace {

using namespace vault_test;

TEST_F(IndexCheckTest, MissingFoldersLinksAndFifosAreToldWithoutBlocking) {
  IndexCheck prepared = IndexCheck::kIndex;
  EXPECT_EQ(both(prepared), IndexCheck::kMissing);
  EXPECT_EQ(prepared, IndexCheck::kMissing);
  createDirectories(plain);
  EXPECT_EQ(both(prepared), IndexCheck::kNotIndex);
  std::filesystem::remove(plain);
  const std::string elsewhere = makeIndex(3);
  std::filesystem::rename(plain, dir / "elsewhere.sqlite");
  std::filesystem::create_symlink(dir / "elsewhere.sqlite", plain);
  EXPECT_EQ(both(prepared), IndexCheck::kNotIndex);  // never through a link
  std::filesystem::remove(plain);
  ASSERT_EQ(::mkfifo(plain.c_str(), 0600), 0);
  EXPECT_EQ(both(prepared), IndexCheck::kNotIndex);
}

}  // namespace
