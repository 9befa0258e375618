// The Windows environment and path rules: variables, the data folder under
// %LOCALAPPDATA%, path joining and tidying, case folding, local time, the
// diagnostic log's CR LF line ends, and a thread's priority.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/log.h"
#include "platform/absolute_path.h"
#include "platform/case_fold.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/local_time.h"
#include "platform/system_features.h"
#include "platform/system_name.h"
#include "platform/thread_priority.h"
#include "platform/win32/windows_api.h"
#include "windows_fixture.h"

namespace {

TEST(WindowsEnvironment, VariablesComeBackWholeInUtf16) {
  // The emoji needs a surrogate pair in UTF-16 and the Cyrillic letters lie outside ASCII, so a
  // read through a narrow code page could not return this value intact.
  const std::string value = "C:\\" + kCyrillicName + "\\" + kEmojiName;
  ScopedEnv set("TARNWICK_TEST_VALUE", value.c_str());
  EXPECT_EQ(nativeToUtf8(environmentVariable("TARNWICK_TEST_VALUE")), value);
  // No 1023-unit limit: a long value is read whole.
  const std::string longValue(5000, 'v');
  ScopedEnv setLong("TARNWICK_TEST_LONG", longValue.c_str());
  EXPECT_EQ(nativeToUtf8(environmentVariable("TARNWICK_TEST_LONG")), longValue);
  // A null value removes the variable. An unset variable and a null name both read as empty, so
  // callers need no separate check for either.
  ScopedEnv unset("TARNWICK_TEST_VALUE", nullptr);
  EXPECT_TRUE(environmentVariable("TARNWICK_TEST_VALUE").empty());
  EXPECT_TRUE(environmentVariable(nullptr).empty());
}

TEST(WindowsEnvironment, DataFolderIsTarnwickUnderLocalAppData) {
  TempDir dir;
  // The test never creates this folder itself, so ensureDataFolder has to make both it and
  // Tarnwick below it.
  const std::string base = dir / kCjkName;
  {
    ScopedEnv local("LOCALAPPDATA", base.c_str());
    EXPECT_EQ(nativeToUtf8(dataFolder()), base + "\\Tarnwick");
    EXPECT_EQ(nativeToUtf8(indexDatabasePath()), base + "\\Tarnwick\\index.sqlite");
    ASSERT_TRUE(ensureDataFolder());
    EXPECT_TRUE(isDirectory(dataFolder()));
  }
  // Without the variable: the user's own local application-data folder,
  // never a folder at the root of a drive that others could read.
  ScopedEnv unset("LOCALAPPDATA", nullptr);
  const std::string fallback = nativeToUtf8(dataFolder());
  EXPECT_NE(fallback, "\\Tarnwick");
  // "C:\x\Tarnwick" has 13 characters and "C:\Tarnwick" only 11, so the bound rules out a folder
  // directly at a drive's root. The exact path depends on the user running the test.
  EXPECT_GT(fallback.size(), std::string("C:\\x\\Tarnwick").size());
  // Nine characters: the backslash and the eight letters of the name.
  EXPECT_EQ(fallback.substr(fallback.size() - 9), "\\Tarnwick");
}

TEST(WindowsEnvironment, HomeFolderIsTheProfile) {
  // The variable takes precedence over the profile the shell knows, and the value is returned as
  // it stands, without a check that the folder exists.
  ScopedEnv profile("USERPROFILE", "D:\\Users\\someone");
  EXPECT_EQ(nativeToUtf8(homeFolder()), "D:\\Users\\someone");
  ScopedEnv unset("USERPROFILE", nullptr);
  EXPECT_FALSE(homeFolder().empty());  // the shell still knows it
  EXPECT_GE(processorCount(), 1u);
  EXPECT_STREQ(kSystemName, "Windows");
}

// The parent is cut from the text as given: forward slashes stay as they are, and a root keeps its
// separator.
TEST(WindowsPaths, JoinAndParentFollowWindowsSeparators) {
  struct Case {
    const char* path;
    const char* parent;
  };
  const Case cases[] = {
      {"C:\\data\\a.txt", "C:\\data"},
      {"C:\\a.txt", "C:\\"},  // the root, not "C:" (the drive's current folder)
      {"C:/data/a.txt", "C:/data"},
      {"\\\\server\\share\\a.txt", "\\\\server\\share"},
      {"\\a.txt", "\\"},
      {"a.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nativeToUtf8(parentPath(native(c.path))), c.parent);
  }
  // A separator is added only where the folder does not already end in one, and a forward slash
  // counts, so "C:/data/" gains no backslash.
  EXPECT_EQ(nativeToUtf8(joinPath(L"C:\\data", L"a.txt")), "C:\\data\\a.txt");
  EXPECT_EQ(nativeToUtf8(joinPath(L"C:\\data\\", L"a.txt")), "C:\\data\\a.txt");
  EXPECT_EQ(nativeToUtf8(joinPath(L"C:/data/", L"a.txt")), "C:/data/a.txt");
  EXPECT_EQ(nativeToUtf8(joinPath(L"", L"a.txt")), "a.txt");
  EXPECT_TRUE(isPathSeparator(L'\\'));
  EXPECT_TRUE(isPathSeparator(L'/'));
  EXPECT_FALSE(isPathSeparator(L':'));
}

// Works on the text alone, so none of these paths has to exist. In the first case "." is dropped,
// "x" and ".." cancel out and the trailing separator goes, which leaves C:\data\y. In the last,
// "a" cancels the first ".." and the second has nothing left to cancel, so it stays. A drive
// letter keeps its case.
TEST(WindowsPaths, NormalizeTidiesWithoutTheFileSystem) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\data\\.\\x\\..\\y\\", "C:\\data\\y"},
      {"C:/data//y", "C:\\data\\y"},
      {"C:\\..\\..\\x", "C:\\x"},  // never above the root
      {"C:\\", "C:\\"},
      {"c:/", "c:\\"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {"a\\..\\..\\b", "..\\b"},  // a relative path may climb
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(nativeToUtf8(normalizePath(native(c.in))), c.out);
  }
  EXPECT_TRUE(normalizePath(NativeString()).empty());
}

TEST(WindowsPaths, AbsoluteResolvesAgainstTheCurrentFolder) {
  TempDir dir;
  writeFile(dir / "sub/x.txt", "x");
  ScopedCurrentDir cwd(dir / "sub");
  // The expected path is normalized too, because it is built with a forward slash while
  // absolutePath returns backslashes.
  const std::string expected = nativeToUtf8(normalizePath(native(dir / "sub/x.txt")));
  EXPECT_EQ(nativeToUtf8(absolutePath(L"x.txt")), expected);
  EXPECT_EQ(nativeToUtf8(absolutePath(L".\\x.txt")), expected);
  EXPECT_EQ(nativeToUtf8(absolutePath(L"D:\\a\\..\\b")), "D:\\b");
  EXPECT_TRUE(absolutePath(NativeString()).empty());
}

// A drive letter counts only together with a separator after the colon; either kind of slash will
// do.
TEST(WindowsPaths, AbsoluteMeansADriveOrAShare) {
  EXPECT_TRUE(isAbsolutePath(L"C:\\Users"));
  EXPECT_TRUE(isAbsolutePath(L"c:/Users"));
  EXPECT_TRUE(isAbsolutePath(L"\\\\server\\share\\x"));
  EXPECT_FALSE(isAbsolutePath(L"C:Users"));   // relative to drive C's current folder
  EXPECT_FALSE(isAbsolutePath(L"\\Users"));  // relative to the current drive
  EXPECT_FALSE(isAbsolutePath(L"Users"));
  EXPECT_FALSE(isAbsolutePath(NativeString()));
}

// The calendar date of this moment depends on the machine's time zone, so the test checks bounds
// instead of a fixed date: the day starts at or before the moment and ends, 86400 seconds later,
// after it.
TEST(WindowsText, LocalDaysRoundTrip) {
  LocalDate date;
  ASSERT_TRUE(localDateOf(1700000000, date));
  int64_t start = 0;
  ASSERT_TRUE(localDayStart(date, start));
  EXPECT_LE(start, 1700000000);
  EXPECT_GT(start + 86400, 1700000000);
  LocalDate again;
  ASSERT_TRUE(localDateOf(start, again));
  EXPECT_EQ(again.day, date.day);
  // Days run over into the next month.
  int64_t next = 0;
  // January has 31 days, so day 32 becomes 1 February. Callers can add days to a date without
  // knowing the length of the month.
  ASSERT_TRUE(localDayStart({2024, 1, 32}, next));
  ASSERT_TRUE(localDateOf(next, again));
  EXPECT_EQ(again.month, 2);
  EXPECT_EQ(again.day, 1);
}

// Both features must be present on the machine that runs the test; a system lacking either one
// fails here.
TEST(WindowsFeatures, NtfsAndCloudPlaceholdersExist) {
  EXPECT_TRUE(ntfsFastScanAvailable());
  EXPECT_TRUE(cloudPlaceholdersAvailable());
}

TEST(WindowsThreads, APriorityIsLoweredForTheCallingThreadAlone) {
  int before = 0;
  int after = 0;
  std::thread worker([&] {
    before = GetThreadPriority(GetCurrentThread());
    lowerThreadPriority();
    after = GetThreadPriority(GetCurrentThread());
  });
  // The join orders the worker's writes to before and after ahead of the reads below.
  worker.join();
  EXPECT_EQ(before, THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(after, THREAD_PRIORITY_BELOW_NORMAL);
  // The test's own thread must keep its priority; lowering the whole process or the wrong thread
  // would show here or above.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(WindowsText, CaseFoldingIsPerUnit) {
  // Separators, underscores and dots must come through unchanged, since whole paths are folded and
  // not just names.
  EXPECT_EQ(toLower(L"Node_Modules\\REPORT.PDF"), L"node_modules\\report.pdf");
  const NativeString emoji = native(kEmojiName);
  EXPECT_EQ(toLower(emoji), emoji);  // surrogates pass through
}

TEST(WindowsText, LocalTimeFormats) {
  std::string out;
  ASSERT_TRUE(formatLocalTime(1700000000, "%Y-%m-%d %H:%M", out));
  // Ten characters of date, a space and five of time make 16. Day and hour vary with the time
  // zone, but this moment in mid-November falls in 2023 in all of them, so only the year is
  // compared.
  EXPECT_EQ(out.size(), 16u);
  EXPECT_EQ(out.substr(0, 4), "2023");
  EXPECT_FALSE(formatLocalTime(1700000000, "", out));
}

// The log is written in text mode: every line ends in CR LF on Windows.
TEST(WindowsLog, LinesEndInCrLf) {
  TempDir dir;
  // The log is found in the current folder, hence the switch. Declared after dir, this guard is
  // destroyed first, which matters because Windows does not delete a folder that is still a
  // process's current one.
  ScopedCurrentDir cwd(dir.path());
  logLine("winmain start");
  // The number is written in decimal with its sign, straight after the text; the call above passes
  // no value and its line ends with the text.
  logLine("d3d hardware hr=", -2005270523, /*withValue=*/true);
  appendLog("usn enum failed err=50");
  EXPECT_EQ(readFile(dir / "tarnwick.log"), "winmain start\r\nd3d hardware hr=-2005270523\r\nusn enum failed err=50\r\n");
}

}  // namespace
