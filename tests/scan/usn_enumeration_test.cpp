/*
 * Runs tryEnumerateUsn and isNtfsVolume against a scripted volume, so that reading the NTFS file
 * table, joining names into paths, filtering and cancelling need no NTFS disk. A test puts encoded
 * replies and failures into volume.reads; run() then enumerates, drains the queue and returns the
 * candidates with the log lines, whose counters show where each file dropped out. Loops over cases
 * replace the FakeVolume each time because it keeps its requests and counts, and remove the log
 * where lines are expected, so that one case's lines are not taken for the next one's. The
 * ScanState is not reset between cases.
 */
#include "scan/usn_enumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/test_files.h"
#include "usn_enumeration_fixture.h"
#include "usn_fake_volume.h"

namespace {

using namespace usn_test;

// A small volume D: with the usual shapes of a table.
std::vector<Entry> smallVolume() {
  // Parents match on file number and sequence number together: ref(30, 2) does not find the folder
  // stored as ref(30, 3). From loop.txt the way up goes 40, 41, 40 and so on without meeting the
  // root, so the climb needs a bound of its own.
  return {
      dir(ref(kRoot, 5), ref(kRoot, 5), u"."),  // the root folder names itself
      file(ref(6), ref(kRoot, 5), u"$Bitmap"),  // volume metadata
      dir(ref(11), ref(kRoot, 5), u"$Extend"),
      dir(ref(30, 3), ref(kRoot, 5), u"Data"),
      file(ref(31), ref(30, 3), u"a.txt"),
      file(ref(32), ref(kRoot, 5), u"BOOT.INI"),
      dir(ref(33), ref(30, 3), u"Sub"),
      file(ref(34), ref(33), u"Report.PDF", 0),
      file(ref(35), ref(999), u"orphan.txt"),  // parent never enumerated
      file(ref(36), 0, u"parentless.txt"),
      dir(ref(40), ref(41), u"A"),  // A and B hold each other
      dir(ref(41), ref(40), u"B"),
      file(ref(42), ref(40), u"loop.txt"),
      file(ref(43), ref(30, 2), u"stale.txt"),  // parent's sequence number is old
  };
}

TEST_F(UsnEnumerationTest, DeclinesSilentlyWhenTheRootIsNotOnALetteredNtfsVolume) {
  struct Case {
    const char* root;
    const char* fileSystem;  // null: the volume does not answer
    bool asked;              // the volume's file system is asked for
  };
  // The first six roots are turned down by their spelling, before the volume is asked anything.
  // The others cost one question about the file system; "NTFS2" would pass a comparison of the
  // first four letters only.
  const Case cases[] = {
      {"/home/user", "NTFS", false},
      {"\\\\server\\share\\x", "NTFS", false},
      {"C:", "NTFS", false},
      {"C:Data", "NTFS", false},  // relative to the drive's current folder
      {"1:\\Data", "NTFS", false},
      {"", "NTFS", false},
      {"D:\\Data", "FAT32", true},
      {"D:\\Data", "exFAT", true},
      {"D:\\Data", "NTFS2", true},
      {"D:\\Data", nullptr, true},
      {"D:\\Data\\..\\Windows", "NTFS", true},  // not comparable with the table
  };
  for (const Case& c : cases) {
    volume = FakeVolume();
    volume.answersFileSystem = c.fileSystem != nullptr;
    if (c.fileSystem) volume.fileSystem = native(c.fileSystem);
    // A full table is on offer in every case, so an empty result shows that it was declined and
    // not that there was nothing to find.
    volume.reads = oneReply(smallVolume());
    const Outcome out = run(c.root);
    EXPECT_FALSE(out.enumerated) << c.root;
    EXPECT_TRUE(out.candidates.empty()) << c.root;
    EXPECT_TRUE(out.log.empty()) << c.root;
    EXPECT_EQ(volume.askedVolumes.size(), c.asked ? 1u : 0u) << c.root;
    EXPECT_TRUE(volume.openedDevices.empty()) << c.root;
    EXPECT_EQ(state.scanned, 0) << c.root;
  }
}

TEST_F(UsnEnumerationTest, RecognisesNtfsVolumesByTheirRootLetterAsWritten) {
  struct Case {
    const char* root;
    const char* fileSystem;
    const char* volumeRoot;
    const char* devicePath;
  };
  // The drive letter keeps its case in both results, while slashes become backslashes and the file
  // system's name is compared without regard to case: "d:/photos" gives "d:\" and "\\.\d:".
  const Case cases[] = {
      {"D:\\Photos\\2024", "NTFS", "D:\\", "\\\\.\\D:"},
      {"d:/photos", "ntfs", "d:\\", "\\\\.\\d:"},
      {"C:\\", "NtFs", "C:\\", "\\\\.\\C:"},
  };
  for (const Case& c : cases) {
    volume = FakeVolume();
    volume.fileSystem = native(c.fileSystem);
    // run() installs the fake by itself; this test calls isNtfsVolume directly and has to do it
    // here.
    ScopedFakeVolume scoped(volume);
    NativeString volumeRoot;
    NativeString devicePath;
    ASSERT_TRUE(isNtfsVolume(native(c.root), volumeRoot, devicePath)) << c.root;
    EXPECT_EQ(volumeRoot, native(c.volumeRoot));
    EXPECT_EQ(devicePath, native(c.devicePath));
    ASSERT_EQ(volume.askedVolumes.size(), 1u);
    EXPECT_EQ(volume.askedVolumes[0], native(c.volumeRoot));
  }
}

TEST_F(UsnEnumerationTest, BuildsCandidatesFromTheTable) {
  volume.reads = oneReply(smallVolume());
  const Outcome out = run("D:\\");
  ASSERT_TRUE(out.enumerated);
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\BOOT.INI", "D:\\Data\\Sub\\Report.PDF", "D:\\Data\\a.txt"}));

  const Candidate* a = out.find("D:\\Data\\a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(nativeToUtf8(a->name), "a.txt");
  EXPECT_EQ(nativeToUtf8(a->parent), "D:\\Data");
  EXPECT_EQ(nativeToUtf8(a->ext), "txt");
  // A record carries one time stamp and no size, so size and created stay 0 and needsStat asks for
  // them to be completed from the file later.
  EXPECT_EQ(a->size, 0);
  EXPECT_EQ(a->modified, kUnix2021);
  EXPECT_EQ(a->created, 0);
  EXPECT_TRUE(a->needsStat);
  EXPECT_FALSE(a->cloud);

  const Candidate* report = out.find("D:\\Data\\Sub\\Report.PDF");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(nativeToUtf8(report->parent), "D:\\Data\\Sub");
  EXPECT_EQ(nativeToUtf8(report->ext), "pdf");
  // FILETIME counts from 1601, so converting 0 like any other value would give a time far before
  // 1970; it becomes 0 instead.
  EXPECT_EQ(report->modified, 0);  // a FILETIME of 0

  // A file in the volume's root folder: its folder is the root, "D:\".
  const Candidate* boot = out.find("D:\\BOOT.INI");
  ASSERT_NE(boot, nullptr);
  // The backslash stays here, unlike in "D:\Data": a bare "D:" would mean the current folder on
  // that drive.
  EXPECT_EQ(nativeToUtf8(boot->parent), "D:\\");
  EXPECT_EQ(nativeToUtf8(boot->ext), "ini");

  EXPECT_EQ(state.scanned, 3);
  EXPECT_EQ(state.copyMessage(), "NTFS USN D:\\");
  // 14 records, 14 entries; 3 files resolved; orphan, parentless, loop and
  // stale failed; "$Bitmap" and the folders are not counted.
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "usn nodes=14 filter=D:\\ useFilter=0",
                         "usn ok records=14 nodes=14 resolved=3 resolveFailed=4 filterSkipped=0 "
                         "blockedSkipped=0 emitted=3",
                     }));
  EXPECT_EQ(volume.openedDevices, (std::vector<NativeString>{TW_NATIVE("\\\\.\\D:")}));
  EXPECT_EQ(volume.closes, 1);
}

TEST_F(UsnEnumerationTest, NamesAreConvertedFromUtf16) {
  // 0xDC00 is a low surrogate with no high one before it, which UTF-8 cannot express. It becomes
  // U+FFFD, the bytes ef bf bd, and the file is still emitted.
  volume.reads = oneReply({dir(ref(30), ref(kRoot), u"\u00dcbung"), file(ref(31), ref(30), u"\u65e5\u8a18.Md"),
                           file(ref(32), ref(kRoot), std::u16string(u"bad") + char16_t(0xDC00) + u".txt")});
  const Outcome out = run("D:\\");
  // paths() sorts by bytes, so "bad" comes before the folder that starts with 0xc3. The literal is
  // split before "bung" because b is a hex digit and would be read as part of the \x9c escape.
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\bad\xef\xbf\xbd.txt",
                                                   "D:\\\xc3\x9c" "bung\\\xe6\x97\xa5\xe8\xa8\x98.Md"}));
  const Candidate* diary = out.find("D:\\\xc3\x9c" "bung\\\xe6\x97\xa5\xe8\xa8\x98.Md");
  ASSERT_NE(diary, nullptr);
  EXPECT_EQ(nativeToUtf8(diary->ext), "md");
}

TEST_F(UsnEnumerationTest, FollowsTheStartNumbersAcrossReplies) {
  // The folder in the first reply, its parent in the second, the file in
  // the third; between them a reply too short to hold a record.
  volume.reads = {
      reply(encodeReply(0x100, std::vector<Entry>{dir(ref(31), ref(30), u"Inner")})),
      reply(encodeReply(0x200, std::vector<Entry>{dir(ref(30), ref(kRoot), u"Outer")})),
      reply(encodeReply(0x280, std::vector<std::string>{std::string(59, 'x')})),
      reply(encodeReply(0x300, std::vector<Entry>{file(ref(32), ref(31), u"deep.txt")})),
      failure(kNtfsErrorHandleEof),
  };
  const Outcome out = run("D:\\");
  EXPECT_TRUE(out.enumerated);
  // Inner names a parent that arrives one reply later, so paths can only be joined once the whole
  // table has been read.
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\Outer\\Inner\\deep.txt"}));
  // Four replies and the closing end-of-file make five calls. The first asks from 0 and each later
  // one from the number at the head of the reply before it. The reply without a record also moves
  // the start on, to 0x280, and does not end the reading.
  ASSERT_EQ(volume.requests.size(), 5u);
  const uint64_t starts[] = {0, 0x100, 0x200, 0x280, 0x300};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(volume.requests[i].startFileReferenceNumber, starts[i]) << i;
    // The USN range is left fully open, so no record is excluded by its USN.
    EXPECT_EQ(volume.requests[i].lowUsn, 0);
    EXPECT_EQ(volume.requests[i].highUsn, INT64_MAX);
  }
  EXPECT_EQ(volume.closes, 1);
  EXPECT_EQ(volume.enumCallsAfterClose, 0);
}

TEST_F(UsnEnumerationTest, DamagedRecordsCostOnlyThemselvesOrTheRestOfTheirReply) {
  // A length that cannot be right gives no way to find the next record, so lost.txt behind it goes
  // too, although it is intact. The next reply is read as usual.
  std::string shortRecord = encodeRecord(file(ref(33), ref(kRoot), u"short.txt"));
  putU32(shortRecord, kRecordLengthAt, 40);  // below the fixed part: the reply ends here
  // Only the version is changed; the length still holds, so the reader can step over this record
  // and reach two.txt.
  std::string version3 = encodeRecord(file(ref(34), ref(kRoot), u"v3.txt"));
  putU16(version3, kMajorVersionAt, 3);
  // The name takes 14 bytes after the 60 of the fixed part, so the record needs at least 74 and
  // the 64 kept below cannot hold it.
  const std::string cut = encodeRecord(file(ref(37), ref(kRoot), u"cut.txt"));
  volume.reads = {
      reply(encodeReply(0x100, {encodeRecord(file(ref(31), ref(kRoot), u"one.txt")), version3,
                                encodeRecord(file(ref(32), ref(kRoot), u"two.txt")), shortRecord,
                                encodeRecord(file(ref(35), ref(kRoot), u"lost.txt"))})),
      reply(encodeReply(0x200, {encodeRecord(file(ref(36), ref(kRoot), u"three.txt")), cut.substr(0, 64)})),
      failure(kNtfsErrorHandleEof),
  };
  const Outcome out = run("D:\\");
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\one.txt", "D:\\three.txt", "D:\\two.txt"}));
  // Records that are skipped or cut off do not count as records either: only one, two and three
  // do.
  EXPECT_EQ(out.log.back(),
            "usn ok records=3 nodes=3 resolved=3 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=3");
}

TEST_F(UsnEnumerationTest, AHardLinkIsEmittedOnceUnderItsLastName) {
  // The same reference number in two folders, the second record in a later
  // reply.
  volume.reads = {
      reply(encodeReply(0x100, std::vector<Entry>{dir(ref(30), ref(kRoot), u"First"),
                                                  dir(ref(31), ref(kRoot), u"Second"),
                                                  file(ref(40), ref(30), u"link-a.txt")})),
      reply(encodeReply(0x200, std::vector<Entry>{file(ref(40), ref(31), u"link-b.txt")})),
      failure(kNtfsErrorHandleEof),
  };
  const Outcome out = run("D:\\");
  // Nodes are kept by reference number, so the second record for 40 replaces the first together
  // with its parent. Four records therefore leave three nodes, and one path for the file.
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\Second\\link-b.txt"}));
  EXPECT_EQ(out.log.front(), "usn nodes=3 filter=D:\\ useFilter=0");
  EXPECT_EQ(out.log.back(),
            "usn ok records=4 nodes=3 resolved=1 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=1");
}

TEST_F(UsnEnumerationTest, ChainsDeeperThan512NamesFail) {
  std::vector<Entry> entries;
  uint64_t parent = ref(kRoot);
  for (uint64_t i = 0; i < 600; ++i) {
    entries.push_back(dir(ref(1000 + i), parent, u"d"));
    // Folders 0 through 510 are 511 names and the file is the 512th, so the limit includes the
    // file's own name. One folder deeper the file fails as a whole; its path is not cut short.
    if (i == 510) entries.push_back(file(ref(100), ref(1000 + i), u"at512.txt"));  // 512 names
    if (i == 511) entries.push_back(file(ref(101), ref(1000 + i), u"at513.txt"));  // 513 names
    parent = ref(1000 + i);
  }
  volume.reads = oneReply(entries);
  const Outcome out = run("D:\\");
  ASSERT_EQ(out.candidates.size(), 1u);
  EXPECT_EQ(nativeToUtf8(out.candidates[0].name), "at512.txt");
  EXPECT_EQ(out.log.back(),
            "usn ok records=602 nodes=602 resolved=1 resolveFailed=1 filterSkipped=0 blockedSkipped=0 emitted=1");
}

// A volume with files inside and outside D:\Data.
std::vector<Entry> filterVolume() {
  // DataSets and Data.txt begin like Data, so a filter without a closing backslash would let them
  // in. The root folder has no entry here: a parent of kRoot is enough to end a path.
  return {
      dir(ref(30), ref(kRoot), u"Data"),          file(ref(31), ref(30), u"a.txt"),
      dir(ref(32), ref(30), u"Sub"),              file(ref(33), ref(32), u"b.txt"),
      dir(ref(34), ref(kRoot), u"DataSets"),      file(ref(35), ref(34), u"x.txt"),
      file(ref(36), ref(kRoot), u"Data.txt"),
  };
}

TEST_F(UsnEnumerationTest, FiltersToTheRootIgnoringCase) {
  struct Case {
    const char* root;
    const char* filter;  // as logged
    bool useFilter;
    std::vector<std::string> emitted;
  };
  const std::vector<std::string> inData = {"D:\\Data\\Sub\\b.txt", "D:\\Data\\a.txt"};
  const std::vector<std::string> all = {"D:\\Data.txt", "D:\\Data\\Sub\\b.txt", "D:\\Data\\a.txt",
                                        "D:\\DataSets\\x.txt"};
  // The filter is the root with backslashes throughout and exactly one at its end. A bare drive
  // root turns filtering off. The log shows the filter in the root's spelling, while emitted paths
  // keep the table's, as in "D:\DATA\sub" finding "D:\Data\Sub\b.txt".
  const Case cases[] = {
      {"D:\\Data", "D:\\Data\\", true, inData},
      {"D:\\Data\\", "D:\\Data\\", true, inData},
      {"d:/data//", "d:\\data\\", true, inData},
      {"D:\\DATA\\sub", "D:\\DATA\\sub\\", true, {"D:\\Data\\Sub\\b.txt"}},
      {"D:\\Nowhere", "D:\\Nowhere\\", true, {}},
      {"D:\\", "D:\\", false, all},
      {"d:/", "d:\\", false, all},
      {"D:\\\\", "D:\\", false, all},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("tarnwick.log");
    volume = FakeVolume();
    volume.reads = oneReply(filterVolume());
    const Outcome out = run(c.root);
    // This holds for D:\Nowhere too: a root that matches no file is an empty result, not a
    // refusal.
    EXPECT_TRUE(out.enumerated) << c.root;
    // Paths start with the drive letter as the root spells it.
    std::vector<std::string> expected = c.emitted;
    for (std::string& path : expected) path[0] = c.root[0];
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(out.paths(), expected) << c.root;
    ASSERT_FALSE(out.log.empty());
    EXPECT_EQ(out.log.front(), std::string("usn nodes=7 filter=") + c.filter + " useFilter=" + (c.useFilter ? "1" : "0"))
        << c.root;
    // The volume has four files, and all of them are resolved before the filter looks at their
    // paths. For D:\Data two are emitted and two skipped.
    const size_t skipped = 4 - c.emitted.size();
    EXPECT_EQ(out.log.back(), "usn ok records=7 nodes=7 resolved=4 resolveFailed=0 filterSkipped=" +
                                  std::to_string(skipped) + " blockedSkipped=0 emitted=" +
                                  std::to_string(c.emitted.size()))
        << c.root;
  }
}

TEST_F(UsnEnumerationTest, NamesTheFirstThreeFilesOutsideTheRoot) {
  std::vector<Entry> entries = {dir(ref(30), ref(kRoot), u"Data"), file(ref(31), ref(30), u"in.txt")};
  // Which three of the five get named is left open, so the test only asks for three different ones
  // from this set.
  std::set<std::string> outside;
  for (uint64_t i = 0; i < 5; ++i) {
    const std::u16string name = u"out" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".txt";
    entries.push_back(file(ref(40 + i), ref(kRoot), name));
    outside.insert("D:\\out" + std::to_string(i) + ".txt");
  }
  volume.reads = oneReply(entries);
  const Outcome out = run("D:\\Data");
  // One line for the nodes, three for skipped files and the summary, which still counts all five
  // skips.
  ASSERT_EQ(out.log.size(), 5u);
  EXPECT_EQ(out.log[0], "usn nodes=7 filter=D:\\Data\\ useFilter=1");
  std::set<std::string> named;
  for (size_t i = 1; i <= 3; ++i) {
    const std::string prefix = "usn filter skip ";
    ASSERT_EQ(out.log[i].rfind(prefix, 0), 0u) << out.log[i];
    const std::string path = out.log[i].substr(prefix.size());
    EXPECT_TRUE(outside.count(path)) << path;
    named.insert(path);
  }
  EXPECT_EQ(named.size(), 3u);
  EXPECT_EQ(out.log[4],
            "usn ok records=7 nodes=7 resolved=6 resolveFailed=0 filterSkipped=5 blockedSkipped=0 emitted=1");
}

TEST_F(UsnEnumerationTest, SkipSystemDropsBlockedFoldersAnywhereOnThePath) {
  const std::vector<Entry> entries = {
      dir(ref(30), ref(kRoot), u"Src"),
      dir(ref(31), ref(30), u"Node_Modules"),
      file(ref(32), ref(31), u"x.js"),
      dir(ref(33), ref(30), u"temp.old"),  // whole names only
      file(ref(34), ref(33), u"kept.txt"),
      dir(ref(35), ref(kRoot), u"TEMP"),
      dir(ref(36), ref(35), u"Proj"),
      file(ref(37), ref(36), u"c.txt"),
      file(ref(38), ref(kRoot), u"Windows"),  // a file named like a blocked folder
      dir(ref(39), ref(30), u".git"),
      file(ref(40), ref(39), u"HEAD"),
  };
  struct Case {
    const char* root;
    bool skipSystem;
    std::vector<std::string> emitted;
    int blocked;
  };
  // The count is of files, not folders: x.js, c.txt and HEAD make 3 for D:\. Below D:\Temp\Proj it
  // is 1, because the root filter comes first and has already taken out x.js and HEAD. The file
  // called Windows stays, since only the folders above a file are compared.
  const Case cases[] = {
      {"D:\\", true, {"D:\\Src\\temp.old\\kept.txt", "D:\\Windows"}, 3},
      // The root's own folders count too: nothing below D:\Temp\Proj is left.
      {"D:\\Temp\\Proj", true, {}, 1},
      {"D:\\Temp\\Proj", false, {"D:\\TEMP\\Proj\\c.txt"}, 0},
      {"D:\\",
       false,
       {"D:\\Src\\.git\\HEAD", "D:\\Src\\Node_Modules\\x.js", "D:\\Src\\temp.old\\kept.txt", "D:\\TEMP\\Proj\\c.txt",
        "D:\\Windows"},
       0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("tarnwick.log");
    volume = FakeVolume();
    volume.reads = oneReply(entries);
    const Outcome out = run(c.root, c.skipSystem);
    // The expected lists are compared as they stand, so they have to be written in the byte order
    // that paths() sorts into.
    EXPECT_EQ(out.paths(), c.emitted) << c.root << c.skipSystem;
    // The space after the number keeps a 1 from matching a 10.
    EXPECT_NE(out.log.back().find(" blockedSkipped=" + std::to_string(c.blocked) + " "), std::string::npos)
        << out.log.back();
  }
}

TEST_F(UsnEnumerationTest, OpenFailureIsLoggedAndDeclined) {
  volume.openError = kNtfsErrorAccessDenied;
  volume.reads = oneReply(smallVolume());
  const Outcome out = run("C:\\Users\\me");
  EXPECT_FALSE(out.enumerated);
  EXPECT_TRUE(out.candidates.empty());
  EXPECT_EQ(out.log, (std::vector<std::string>{"usn open failed err=5"}));
  EXPECT_TRUE(volume.requests.empty());
  EXPECT_EQ(volume.closes, 0);  // nothing was opened
  // The message found after a successful run is not set when the open fails.
  EXPECT_EQ(state.copyMessage(), "");
}

TEST_F(UsnEnumerationTest, ReadFailureBeforeAnyEntryIsLoggedAndDeclined) {
  // The length is left valid, so this makes a reply that is not empty and yet yields no entry.
  std::string unusable = encodeRecord(file(ref(31), ref(kRoot), u"v1.txt"));
  putU16(unusable, kMajorVersionAt, 1);
  struct Case {
    const char* label;
    std::vector<Read> reads;
    const char* line;
  };
  // The logged error is that of the last call, and 0 when that call succeeded but led nowhere. A
  // reply with nothing behind its start number ends the reading, and so does one that repeats the
  // number asked for, here 0. In the third case 0x10 is progress, so a second call is made and its
  // 87 is logged.
  const Case cases[] = {
      {"first read fails", {failure(1117)}, "usn enum failed err=1117"},
      {"empty reply", {reply(encodeReply(0x10, std::vector<Entry>{}))}, "usn enum failed err=0"},
      {"nothing usable, then a failure",
       {reply(encodeReply(0x10, std::vector<std::string>{unusable})), failure(87)},
       "usn enum failed err=87"},
      {"the same start number again", {reply(encodeReply(0, std::vector<std::string>{unusable}))},
       "usn enum failed err=0"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("tarnwick.log");
    volume = FakeVolume();
    volume.reads = c.reads;
    const Outcome out = run("D:\\Data");
    EXPECT_FALSE(out.enumerated) << c.label;
    EXPECT_TRUE(out.candidates.empty()) << c.label;
    EXPECT_EQ(out.log, (std::vector<std::string>{c.line})) << c.label;
    // Once the device has been opened, it is closed exactly once on the failing paths too.
    EXPECT_EQ(volume.closes, 1) << c.label;
  }
}

TEST_F(UsnEnumerationTest, ReadFailureAfterEntriesKeepsWhatWasRead) {
  volume.reads = {
      reply(encodeReply(0x100, std::vector<Entry>{file(ref(31), ref(kRoot), u"kept.txt")})),
      failure(1117),
      reply(encodeReply(0x200, std::vector<Entry>{file(ref(32), ref(kRoot), u"never.txt")})),
  };
  const Outcome out = run("D:\\");
  EXPECT_TRUE(out.enumerated);
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\kept.txt"}));
  // The reading stops at the failure, so never.txt is not asked for. The same error declines the
  // volume when it comes before any entry; here one entry is enough to go on, and the log does not
  // mention the error.
  EXPECT_EQ(volume.requests.size(), 2u);
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "usn nodes=1 filter=D:\\ useFilter=0",
                         "usn ok records=1 nodes=1 resolved=1 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=1",
                     }));
}

TEST_F(UsnEnumerationTest, AStalledReplyEndsTheReading) {
  // The volume answers every call with the start number it was given: the
  // entries so far are used instead of asking forever.
  volume.reads = {
      reply(encodeReply(0x100, std::vector<Entry>{file(ref(31), ref(kRoot), u"a.txt")})),
      reply(encodeReply(0x100, std::vector<Entry>{file(ref(32), ref(kRoot), u"b.txt")})),
      reply(encodeReply(0x100, std::vector<Entry>{file(ref(33), ref(kRoot), u"c.txt")})),
  };
  const Outcome out = run("D:\\");
  EXPECT_TRUE(out.enumerated);
  // The second call asks from 0x100 and is answered with 0x100, which shows the stall. That
  // reply's own entry is still used, so b.txt is there and c.txt is not.
  EXPECT_EQ(out.paths(), (std::vector<std::string>{"D:\\a.txt", "D:\\b.txt"}));
  EXPECT_EQ(volume.requests.size(), 2u);
}

TEST_F(UsnEnumerationTest, AnEmptyTableEnumeratesNothing) {
  volume.reads = {failure(kNtfsErrorHandleEof)};
  const Outcome out = run("D:\\Data");
  // End-of-file is the normal end of a table, so even as the first answer it counts as success,
  // unlike other errors at that point.
  EXPECT_TRUE(out.enumerated);
  EXPECT_TRUE(out.candidates.empty());
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "usn nodes=0 filter=D:\\Data\\ useFilter=1",
                         "usn ok records=0 nodes=0 resolved=0 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=0",
                     }));
}

// Numbers run from 100 and names from fa.txt; more than 26 files would run past the letter z.
std::vector<Entry> flatVolume(int files) {
  std::vector<Entry> entries;
  for (int i = 0; i < files; ++i) {
    entries.push_back(file(ref(100 + i), ref(kRoot), u"f" + std::u16string(1, char16_t(u'a' + i)) + u".txt"));
  }
  return entries;
}

TEST_F(UsnEnumerationTest, ACancelBeforeTheEmitIsHonouredAfterTheWholeTableIsRead) {
  volume.reads = {
      reply(encodeReply(0x100, flatVolume(5))),
      reply(encodeReply(0x200, std::vector<Entry>{file(ref(200), ref(kRoot), u"late.txt")})),
      failure(kNtfsErrorHandleEof),
  };
  state.cancelRequested = true;  // already before the read
  const Outcome out = run("D:\\");
  EXPECT_TRUE(out.enumerated);
  // The cancel does not shorten the reading: both replies and the end-of-file are fetched.
  EXPECT_EQ(volume.requests.size(), 3u);
  EXPECT_TRUE(out.candidates.empty());
  // Resolved is 0 as well, so the flag is looked at before the first path is built.
  EXPECT_EQ(out.log.back(),
            "usn ok records=6 nodes=6 resolved=0 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=0");
}

TEST_F(UsnEnumerationTest, ACancelDuringTheEmitStopsItPromptly) {
  volume.reads = oneReply(flatVolume(10));
  // Nobody takes from this queue: the fourth push waits until the cancel.
  std::thread canceller([this] {
    // The deadline lets this thread finish even if the count never reaches 3. It then cancels
    // anyway, which frees a waiting push.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state.scanned.load() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The fixture's queue watches this same flag, which is how the waiting push is released.
    state.cancelRequested = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const Outcome out = run("D:\\", /*skipSystem=*/false, /*capacity=*/3);
  canceller.join();
  // A cancel that came only through the thread's own deadline would take ten seconds and fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(out.enumerated);
  EXPECT_EQ(out.candidates.size(), 3u);
  EXPECT_EQ(state.scanned, 3);
  // The fourth path had been built when its push was given up, so resolved is one more than
  // emitted.
  EXPECT_EQ(out.log.back(),
            "usn ok records=10 nodes=10 resolved=4 resolveFailed=0 filterSkipped=0 blockedSkipped=0 emitted=3");
}

}  // namespace
