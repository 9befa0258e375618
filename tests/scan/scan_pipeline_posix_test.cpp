// One candidate's processing when its file turned into what only POSIX
// systems have (a FIFO) after the walk.

#include <gtest/gtest.h>

#include <filesystem>

#include "posix_scan_fixtures.h"
#include "scan/candidate_record.h"
#include "scan/scan_pipeline.h"
#include "scan_pipeline_fixture.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace scan_test;

TEST_F(ProcessCandidateTest, FilesThatVanishOrChangeKindKeepTheirMetadata) {
  writeFile(dir / "gone.txt", "soon gone");
  writeFile(dir / "swapped.txt", "soon a pipe");
  const Candidate gone = candidateOf("gone.txt");
  const Candidate swapped = candidateOf("swapped.txt");
  fs::remove(dir / "gone.txt");
  fs::remove(dir / "swapped.txt");
  scan_test::makeFifo(dir / "swapped.txt");  // reading it would block forever

  for (const Candidate* candidate : {&gone, &swapped}) {
    const FileRecord record = processCandidate(*candidate, ScanOptions());
    EXPECT_EQ(record.name, candidate->name);
    EXPECT_EQ(record.size, candidate->size);
    EXPECT_EQ(record.content, "");
  }
}

}  // namespace
