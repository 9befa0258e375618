#include "common/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_files.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
  // The log read as text, in the current folder where it is written: the
  // line ends the system writes (CRLF on Windows) come back as '\n'.
  std::string log() const {
    std::ifstream in("tarnwick.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(LogTest, LinesAppendAcrossCallsAndRuns) {
  logLine("winmain start");
  logLine("DB ready count=", 42, true);
  appendLog("usn enum ok");
  EXPECT_EQ(log(), "winmain start\nDB ready count=42\nusn enum ok\n");
  // A second run appends to what the first wrote.
  logLine("exit");
  EXPECT_EQ(log(), "winmain start\nDB ready count=42\nusn enum ok\nexit\n");
}

TEST_F(LogTest, NumbersArePlainSignedDecimals) {
  struct Case {
    int64_t value;
    const char* text;
  };
  const Case cases[] = {{0, "hr=0\n"},
                        {-2147024891, "hr=-2147024891\n"},
                        {INT64_MAX, "hr=9223372036854775807\n"},
                        {INT64_MIN, "hr=-9223372036854775808\n"}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "tarnwick.log");
    logLine("hr=", c.value, true);
    EXPECT_EQ(log(), c.text) << c.value;
  }
}

TEST_F(LogTest, ValueIsLeftOutWithoutTheFlag) {
  logLine("loop start", 7, false);
  EXPECT_EQ(log(), "loop start\n");
}

TEST_F(LogTest, BytesArePassedThroughUnchanged) {
  appendLog("usn root=C:\\Users\\J\xc3\xb6rg\\");
  EXPECT_EQ(log(), "usn root=C:\\Users\\J\xc3\xb6rg\\\n");
}

TEST_F(LogTest, UnopenableLogIsIgnoredSilently) {
  // A folder holds the log's name: the open fails even for root.
  std::filesystem::create_directory(dir / "tarnwick.log");
  logLine("winmain start");
  appendLog("usn enum ok");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "tarnwick.log"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tarnwick.log"));
}

}  // namespace
