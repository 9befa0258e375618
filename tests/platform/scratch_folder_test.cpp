// ScratchFolder and copyToNewFile: a private folder of the program's own
// that goes with everything in it, and bounded copies of open files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_read.h"
#include "platform/scratch_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The directory test comes first because is_empty throws on a path that does not exist; a missing
// folder gives false instead.
bool isEmptyFolder(const std::string& path) { return fs::is_directory(path) && fs::is_empty(path); }

TEST(ScratchFolder, IsPrivateAndGoesWithEverythingInIt) {
  TempDir parent;
  // ScratchFolder has to make its folder below TMPDIR, so this must be in place before the two are
  // constructed.
  const ScopedEnv tmp("TMPDIR", parent.path().c_str());
  std::string made;
  {
    const ScratchFolder one;
    const ScratchFolder two;
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(two.ok());
    EXPECT_NE(one.path(), two.path());
    // Copied out, because the object is gone by the time the path is checked again.
    made = one.path();
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(parent.path()));
    struct stat st {};
    // lstat does not follow links, so a symlink to a folder would not pass for the folder itself.
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    writeFile(made + "/copy.db", "a");
    writeFile(made + "/copy.db-shm", "b");
    fs::create_symlink(parent / "outside", made + "/link");
    writeFile(parent / "outside", "kept");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(readFile(parent / "outside"), "kept");  // a link inside went, not its target
  // With this file gone, only leftovers could keep the parent from being empty, which checks the
  // second folder too.
  fs::remove(parent / "outside");
  EXPECT_TRUE(isEmptyFolder(parent.path()));
}

TEST(ScratchFolder, FailsWhereNoFolderCanBeMade) {
  TempDir parent;
  writeFile(parent / "a-file", "");
  const ScopedEnv tmp("TMPDIR", (parent / "a-file").c_str());  // a file where a folder is expected
  const ScratchFolder scratch;
  EXPECT_FALSE(scratch.ok());
  EXPECT_TRUE(scratch.path().empty());
}

TEST(CopyToNewFile, CopiesWithinTheBoundOnly) {
  TempDir dir;
  const std::string content(3 << 20, 'c');  // spans several transfers
  writeFile(dir / "source", content);
  ReadOnlyFile source;
  ASSERT_TRUE(source.open(dir / "source"));
  struct Case {
    const char* name;
    uint64_t bound;
    bool copies;
  };
  // The bound is inclusive: the source has 3,145,728 bytes, so that bound copies and 3,145,727
  // does not. All cases share one open source, so each copy must start from the beginning of the
  // file wherever the last one ended.
  const Case cases[] = {
      {"well within", 10u << 20, true},
      {"exactly the size", content.size(), true},
      {"one byte short", content.size() - 1, false},
      {"nothing allowed", 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string target = dir / ("copy" + std::to_string(n++));
    // Starts at a value no case expects, so a refused copy must set it to 0 itself.
    uint64_t copied = 99;
    EXPECT_EQ(copyToNewFile(source, target, c.bound, copied), c.copies) << c.name;
    EXPECT_EQ(copied, c.copies ? content.size() : 0u) << c.name;
    EXPECT_EQ(fs::exists(target), c.copies) << c.name;  // no partial copy is left
    if (c.copies) {
      EXPECT_EQ(readFile(target), content) << c.name;
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

TEST(CopyToNewFile, NeverWritesThroughWhatIsAlreadyThere) {
  TempDir dir;
  writeFile(dir / "source", "new bytes");
  writeFile(dir / "existing", "old");
  writeFile(dir / "victim", "untouched");
  fs::create_symlink(dir / "victim", dir / "link");
  ReadOnlyFile source;
  ASSERT_TRUE(source.open(dir / "source"));
  uint64_t copied = 0;
  // The bound of 100 is well above the source's 9 bytes, so only the target can be the reason for
  // each refusal.
  EXPECT_FALSE(copyToNewFile(source, dir / "existing", 100, copied));
  EXPECT_FALSE(copyToNewFile(source, dir / "link", 100, copied));
  EXPECT_FALSE(copyToNewFile(source, dir / "missing-folder/copy", 100, copied));
  EXPECT_EQ(readFile(dir / "existing"), "old");
  EXPECT_EQ(readFile(dir / "victim"), "untouched");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

}  // namespace
