#pragma once

// The fixture of the tests of one candidate's processing: a folder, and the
// candidates a walk of it gives.

#include <gtest/gtest.h>

#include <string>

#include "scan/candidate.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_pipeline.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace scan_test {

class ProcessCandidateTest : public ::testing::Test {
 protected:
  // The candidate the walk makes for `relative`.
  Candidate candidateOf(const std::string& relative) {
    auto found = walkAll(dir.path(), /*skipSystem=*/false);
    auto it = found.find(systemPath(dir / relative));
    EXPECT_NE(it, found.end()) << relative;
    return it == found.end() ? Candidate() : it->second;
  }

  TempDir dir;
};

}  // namespace scan_test
