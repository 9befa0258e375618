// extract: the text a scan would store for one file.
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_fixture.h"

namespace {

class CliExtract : public CliTest {};

// Each row runs the tool afresh on one file, with no scan before it, and expects the exact text on
// standard output, success and a silent standard error. An empty expected text is still exit code
// 0: a file without text is no failure.
TEST_F(CliExtract, PrintsWhatTheScanStores) {
  writeFile(dir_ / "notes.md", "# Heading\nsome words\n");
  writeFile(dir_ / "table.csv", "a,b\n1,2\n");              // kind spreadsheet, read as text by extension
  // The length is passed because the literal holds null bytes: 8 bytes of signature, 4 of chunk
  // length and 4 of IHDR make 16. Without it the string would stop after the first 8.
  writeFile(dir_ / "photo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));  // kind image, binary: no text
  writeFile(dir_ / "drawing.svg", "<svg><title>words</title></svg>");  // kind image, but text
  writeFile(dir_ / "empty.txt", "");
  // Longer than the 262144 characters expected below, so the cut at the limit shows.
  writeFile(dir_ / "long.txt", std::string(300000, 'a'));
  struct Case {
    std::string file;
    std::vector<std::string> extra;
    std::string expected;
  };
  const Case cases[] = {
      {"notes.md", {}, "# Heading\nsome words\n"},
      {"table.csv", {}, "a,b\n1,2\n"},
      {"photo.png", {}, ""},
      {"drawing.svg", {}, "<svg><title>words</title></svg>"},
      {"empty.txt", {}, ""},
      {"long.txt", {}, std::string(262144, 'a')},  // the scan's content limit
      {"long.txt", {"--limit", "10"}, std::string(10, 'a')},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"extract", dir_ / c.file};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out.size(), c.expected.size()) << c.file;
    // Compared inside EXPECT_TRUE so that a mismatch in the long case does not print hundreds of
    // thousands of characters; the size check above gives the useful hint.
    EXPECT_TRUE(r.out == c.expected) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
  }
  EXPECT_TRUE(noPlainIndexFiles()) << "extract does not touch the index";
}

TEST_F(CliExtract, RelativePathAndKindByFolder) {
  writeFile(dir_ / "sub/readme.txt", "relative words\n");
  // Only the child changes to this folder, so the bare name can be found only if the tool resolves
  // it against its own current folder.
  env_.cwd = dir_ / "sub";
  const CliResult r = run({"extract", "readme.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "relative words\n");
}

TEST_F(CliExtract, UnreadableFilesExit5WithOneLine) {
  std::filesystem::create_directories(dir_ / "folder.txt");
  writeFile(dir_ / "target.txt", "text");
  // The target exists and is readable, so the refusal comes from the link itself and not from a
  // dangling one.
  std::filesystem::create_symlink(dir_ / "target.txt", dir_ / "link.txt");
  // Opening a pipe for reading waits for a writer, and none ever comes. A tool that opened it
  // would hang until runCli's 120 s limit and then report 137 (128 + SIGKILL) instead of 5.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);  // must not block
  writeFile(dir_ / "file", "x");
  struct Case {
    std::string path;
    const char* mentions;
  };
  const Case cases[] = {
      {dir_ / "missing.txt", "no such file"},
      {dir_ / "folder.txt", "it is a folder"},
      {dir_ / "link.txt", "symbolic link"},
      {dir_ / "pipe.txt", "not a regular file"},
      {dir_ / "file/below.txt", "no such file"},  // a parent that is a file
  };
  for (const Case& c : cases) {
    const CliResult r = run({"extract", c.path});
    EXPECT_EQ(r.exitCode, 5) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_TRUE(isOneErrorLine(r.err)) << c.path;
    EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
}

}  // namespace
