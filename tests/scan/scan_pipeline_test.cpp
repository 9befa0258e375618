/*
 * Checks the step that turns a found file into a FileRecord: how many workers share the work, when
 * a file's text is read, and what processCandidate and recordFromCandidate put into the fields.
 * The fixture tests write a real file under dir, get its Candidate from candidateOf and compare
 * the finished record with both. The Candidate has to be taken after the file has its final size.
 * The last test builds its Candidate by hand, from paths alone.
 */
#include "scan/scan_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "scan/candidate_record.h"
#include "scan/scan_fixtures.h"
#include "scan_pipeline_fixture.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace scan_test;

TEST(WorkerCount, FollowsTheProcessorCountWithinFourToTwelve) {
  struct Case {
    unsigned processors;
    unsigned workers;
  };
  // Half the processors, rounded down, then held to 4 through 12: 11 gives 5, and 64 would give 32
  // but is cut to 12. A count of 0 still gets 4 workers.
  const Case cases[] = {{0, 4},  {1, 4},  {2, 4},   {9, 4},   {10, 5},  {11, 5},
                        {12, 6}, {24, 12}, {25, 12}, {64, 12}, {4096, 12}};
  for (const Case& c : cases) EXPECT_EQ(workerCountFor(c.processors), c.workers) << c.processors;
}

TEST(ShouldExtractContent, NeedsTheSwitchAPresentFileAndASizeInRange) {
  ScanOptions on;
  ScanOptions off;
  off.extractContent = false;
  ScanOptions cloudToo;
  cloudToo.indexCloudContent = true;
  struct Case {
    const ScanOptions* options;
    int64_t size;
    bool cloud;
    bool expected;
  };
  // The upper bound, 134217728, is itself allowed and one byte more is not. The two int64_t
  // extremes would expose a size narrowed or negated before the comparison. In the last row the
  // cloud switch is on but the size rule still holds, so 0 is refused.
  const Case cases[] = {
      {&on, 1, false, true},
      {&on, 134217728, false, true},
      {&on, 134217729, false, false},
      {&on, 0, false, false},
      {&on, -1, false, false},
      {&on, std::numeric_limits<int64_t>::min(), false, false},
      {&on, std::numeric_limits<int64_t>::max(), false, false},
      {&off, 100, false, false},
      {&on, 100, true, false},
      {&cloudToo, 100, true, true},
      {&cloudToo, 0, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shouldExtractContent(*c.options, c.size, c.cloud), c.expected)
        << c.size << " cloud=" << c.cloud << " extract=" << c.options->extractContent;
  }
}

TEST_F(ProcessCandidateTest, FillsMetadataKindAndText) {
  writeFile(dir / "sub/Notes.MD", "hello text");
  const Candidate candidate = candidateOf("sub/Notes.MD");
  const FileRecord record = processCandidate(candidate, ScanOptions());
  EXPECT_EQ(record.path, systemPath(dir / "sub/Notes.MD"));
  EXPECT_EQ(record.name, "Notes.MD");
  EXPECT_EQ(record.parent, systemPath(dir / "sub"));
  // The extension is lowered while the name above keeps its case.
  EXPECT_EQ(record.ext, "md");
  EXPECT_EQ(record.kind, "text");
  EXPECT_EQ(record.size, 10);
  EXPECT_EQ(record.modified, candidate.modified);
  EXPECT_EQ(record.created, candidate.created);
  EXPECT_EQ(record.content, "hello text");
}

TEST_F(ProcessCandidateTest, TheContentLimitAndSwitchApply) {
  writeFile(dir / "a.txt", "0123456789abcdef");
  const Candidate candidate = candidateOf("a.txt");
  ScanOptions limited;
  limited.contentLimit = 10;
  EXPECT_EQ(processCandidate(candidate, limited).content, "0123456789");
  ScanOptions off;
  off.extractContent = false;
  const FileRecord record = processCandidate(candidate, off);
  EXPECT_EQ(record.content, "");
  // The size stays the file's full 16 bytes even when no text is kept.
  EXPECT_EQ(record.size, 16);
}

// The largest file whose text is read is 128 MiB; sparse files make that
// cheap. Their first bytes are text, so a read shows as content.
TEST_F(ProcessCandidateTest, ReadsTextOfFilesUpTo128MiBOnly) {
  // Sixteen bytes more than the default limit, so the content of exact.txt has to come back cut.
  const std::string head(kDefaultContentLimit + 16, 'w');
  struct Case {
    const char* name;
    uintmax_t size;
    bool read;
  };
  const Case cases[] = {{"exact.txt", 134217728, true}, {"over.txt", 134217729, false}, {"empty.txt", 0, false}};
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.size == 0 ? std::string() : head);
    // Growing a file keeps the bytes already written and adds zeros behind them, so the text goes
    // in first.
    fs::resize_file(dir / c.name, c.size);
    const FileRecord record = processCandidate(candidateOf(c.name), ScanOptions());
    EXPECT_EQ(record.size, static_cast<int64_t>(c.size)) << c.name;
    EXPECT_EQ(record.content, c.read ? head.substr(0, kDefaultContentLimit) : "") << c.name;
  }
}

TEST_F(ProcessCandidateTest, CloudPlaceholdersAreReadOnlyWhenAsked) {
  writeFile(dir / "a.txt", "cloud text");
  Candidate candidate = candidateOf("a.txt");
  candidate.cloud = true;
  EXPECT_EQ(processCandidate(candidate, ScanOptions()).content, "");
  ScanOptions cloudToo;
  cloudToo.indexCloudContent = true;
  EXPECT_EQ(processCandidate(candidate, cloudToo).content, "cloud text");
}

TEST_F(ProcessCandidateTest, ACandidateThatNeedsStatIsCompletedFromTheFile) {
  writeFile(dir / "a.txt", "stat me");
  const Candidate walked = candidateOf("a.txt");
  Candidate bare;  // as the NTFS enumeration hands it over: no metadata
  bare.path = walked.path;
  bare.name = walked.name;
  bare.parent = walked.parent;
  bare.ext = walked.ext;
  // Size and times were left unset above, so the 7 bytes and the modified time checked below can
  // only come from the file.
  bare.needsStat = true;
  const FileRecord record = processCandidate(bare, ScanOptions());
  EXPECT_EQ(record.size, 7);
  EXPECT_EQ(record.modified, walked.modified);
  EXPECT_EQ(record.content, "stat me");

  bare.path = native(dir / "missing.txt");  // the read fails: enumeration's values stay
  bare.size = 0;
  bare.modified = 42;
  const FileRecord kept = processCandidate(bare, ScanOptions());
  EXPECT_EQ(kept.size, 0);
  EXPECT_EQ(kept.modified, 42);
  EXPECT_EQ(kept.content, "");
}

TEST(RecordFromCandidate, ClassifiesByExtensionAndMailStore) {
  Candidate candidate;
  candidate.path = native(systemPath("/home/u/Mail/box/1"));
  candidate.name = TW_NATIVE("1");
  candidate.parent = native(systemPath("/home/u/Mail/box"));
  // Starts as true so that the check below proves recordFromCandidate writes it.
  bool cloud = true;
  EXPECT_EQ(recordFromCandidate(candidate, cloud).kind, "email");
  EXPECT_FALSE(cloud);
  // Only the path loses the Mail folder; parent still names it, so the mail rule goes by the path.
  candidate.path = native(systemPath("/home/u/box/1"));
  EXPECT_EQ(recordFromCandidate(candidate, cloud).kind, "other");
  candidate.ext = TW_NATIVE("jpg");
  EXPECT_EQ(recordFromCandidate(candidate, cloud).kind, "image");
}

}  // namespace
