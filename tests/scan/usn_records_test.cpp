/*
 * Feeds encoded replies, whole and damaged, to the USN record parser and checks which nodes it
 * stores. A reply is an 8-byte next start number followed by records, and the parser steps from
 * one to the next by the length each states. That makes the length field decisive: a record with a
 * bad field but a usable length is stepped over, while a bad length ends the reply. Records stored
 * before that point stay in the map.
 */
#include "scan/usn_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "usn_fake_volume.h"

namespace {

using namespace usn_test;

// Takes the whole reply, start number included, and returns how many records were stored, which
// can exceed the number of nodes.
uint64_t parse(const std::string& reply, UsnNodeMap& nodes) {
  return parseUsnRecords(reinterpret_cast<const unsigned char*>(reply.data()), reply.size(), nodes);
}

TEST(UsnRecords, StoresTheFieldsOfEachRecord) {
  UsnNodeMap nodes;
  const std::string reply = encodeReply(0x77, std::vector<Entry>{dir(ref(30, 2), ref(kRoot, 5), u"Data"),
                                                                 file(ref(31), ref(30, 2), u"K\u00e4se.TXT", 0)});
  EXPECT_EQ(usnReplyNextStart(reinterpret_cast<const unsigned char*>(reply.data()), reply.size()), 0x77u);
  EXPECT_EQ(parse(reply, nodes), 2u);
  ASSERT_EQ(nodes.size(), 2u);

  // The key holds the sequence number too: looking up ref(30), with sequence 1, would find
  // nothing.
  const UsnNode& folder = nodes.at(ref(30, 2));
  EXPECT_EQ(nativeToUtf8(folder.name), "Data");
  EXPECT_EQ(folder.parent, ref(kRoot, 5));
  EXPECT_EQ(folder.attributes, kDirectory);
  EXPECT_TRUE(folder.isDir);
  // 132539328000000000 units of 100 ns are 13253932800 seconds since 1601; less the 11644473600
  // seconds up to 1970 that gives 1609459200.
  EXPECT_EQ(folder.timestamp, kUnix2021);

  const UsnNode& f = nodes.at(ref(31));
  EXPECT_EQ(nativeToUtf8(f.name), "K\xc3\xa4se.TXT");  // UTF-16 in the record, UTF-8 natively here
  EXPECT_FALSE(f.isDir);
  EXPECT_EQ(f.attributes, 0x20u);
  EXPECT_EQ(f.timestamp, 0);  // FILETIME 0 means not available
}

TEST(UsnRecords, UnpairedSurrogateBecomesReplacementCharacter) {
  UsnNodeMap nodes;
  EXPECT_EQ(parse(encodeReply(1, std::vector<Entry>{file(ref(40), ref(kRoot), std::u16string(u"a") + char16_t(0xD800))}),
                  nodes),
            1u);
  // The lone surrogate turns into U+FFFD, three bytes in UTF-8, and the record is kept.
  EXPECT_EQ(nativeToUtf8(nodes.at(ref(40)).name), "a\xef\xbf\xbd");
}

TEST(UsnRecords, ALaterRecordOfTheSameReferenceReplacesTheEarlier) {
  UsnNodeMap nodes;
  EXPECT_EQ(parse(encodeReply(1, std::vector<Entry>{file(ref(50), ref(30), u"first.txt"),
                                                    file(ref(50), ref(31), u"second.txt")}),
                  nodes),
            2u);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nativeToUtf8(nodes.at(ref(50)).name), "second.txt");
  EXPECT_EQ(nodes.at(ref(50)).parent, ref(31));
}

// A damaged record between two good ones: either it is skipped and the walk
// goes on, or the walk of the reply stops there.
struct Damage {
  const char* label;
  std::function<void(std::string&)> apply;
  bool walkGoesOn;
};

TEST(UsnRecords, DamagedRecordsAreSkippedOrEndTheReply) {
  // The damaged record is 80 bytes long: 60 fixed, 14 of name, 6 of padding. Name offset 65535
  // plus 14 would wrap to 13 in 16 bits and look valid, so the sum needs a wider type. A record
  // length of 0 would hold the walk on the same record for ever, and one of 2^32-1 would move it
  // backwards in 32-bit arithmetic.
  const Damage cases[] = {
      {"version 3", [](std::string& r) { putU16(r, kMajorVersionAt, 3); }, true},
      {"version 1", [](std::string& r) { putU16(r, kMajorVersionAt, 1); }, true},
      {"name length 0", [](std::string& r) { putU16(r, kFileNameLengthAt, 0); }, true},
      {"name length 1 (no whole unit)", [](std::string& r) { putU16(r, kFileNameLengthAt, 1); }, true},
      {"reference 0", [](std::string& r) { putU64(r, kFileReferenceAt, 0); }, true},
      {"first name unit 0", [](std::string& r) { putU16(r, kFixedBytes, 0); }, true},
      {"name past the record", [](std::string& r) { putU16(r, kFileNameOffsetAt, static_cast<uint16_t>(r.size() - 2)); },
       true},
      {"name offset 65535", [](std::string& r) { putU16(r, kFileNameOffsetAt, 0xFFFF); }, true},
      {"record length 59", [](std::string& r) { putU32(r, kRecordLengthAt, 59); }, false},
      {"record length 0", [](std::string& r) { putU32(r, kRecordLengthAt, 0); }, false},
      {"record past the reply", [](std::string& r) { putU32(r, kRecordLengthAt, 0x7FFFFFFF); }, false},
      {"record length 2^32-1", [](std::string& r) { putU32(r, kRecordLengthAt, 0xFFFFFFFF); }, false},
  };
  for (const Damage& c : cases) {
    std::string bad = encodeRecord(file(ref(61), ref(kRoot), u"bad.txt"));
    c.apply(bad);
    const std::string reply =
        encodeReply(1, {encodeRecord(file(ref(60), ref(kRoot), u"before.txt")), bad,
                        encodeRecord(file(ref(62), ref(kRoot), u"after.txt"))});
    UsnNodeMap nodes;
    // For "reference 0" this count is the real check: a record stored under key 0 would make it 3,
    // while the lookup of record 61 below would still find nothing.
    EXPECT_EQ(parse(reply, nodes), c.walkGoesOn ? 2u : 1u) << c.label;
    EXPECT_TRUE(nodes.count(ref(60))) << c.label;
    EXPECT_FALSE(nodes.count(ref(61))) << c.label;
    EXPECT_EQ(nodes.count(ref(62)), c.walkGoesOn ? 1u : 0u) << c.label;
  }
}

TEST(UsnRecords, ARecordCutByTheEndOfTheReplyIsNotRead) {
  const std::string whole = encodeRecord(file(ref(70), ref(kRoot), u"whole.txt"));
  // The cut record states 120 bytes: 60 fixed, 54 of name, 6 of padding. Keeping 119 loses a
  // single padding byte, and the record must still be refused because its stated length runs past
  // the reply.
  const std::string cut = encodeRecord(file(ref(71), ref(kRoot), u"a-longer-name-cut-short.txt"));
  // Cut inside the name, then inside the fixed part.
  for (size_t keep : {cut.size() - 1, size_t{70}, size_t{59}, size_t{4}}) {
    const std::string reply = encodeReply(1, {whole, cut.substr(0, keep)});
    UsnNodeMap nodes;
    EXPECT_EQ(parse(reply, nodes), 1u) << keep;
    EXPECT_FALSE(nodes.count(ref(71))) << keep;
  }
}

TEST(UsnRecords, RepliesWithoutRoomForARecordStoreNothing) {
  // 67 is one byte short of the start number plus a fixed part (8 + 60).
  for (size_t size : {size_t{0}, size_t{7}, size_t{8}, size_t{67}}) {
    const std::string reply(size, '\x7f');
    UsnNodeMap nodes;
    EXPECT_EQ(parse(reply, nodes), 0u) << size;
    EXPECT_TRUE(nodes.empty());
  }
}

TEST(UsnRecords, DamagedRepliesNeverReadOutsideTheirBytes) {
  // Valid replies with random bytes overwritten and random ends, each copied
  // into a buffer of exactly its size, so that the sanitizer sees any read
  // past it.
  std::mt19937 random(20240607);
  std::vector<Entry> entries;
  for (uint64_t i = 0; i < 12; ++i) entries.push_back(file(ref(100 + i), ref(kRoot), u"name-" + std::u16string(i, u'x')));
  const std::string valid = encodeReply(1, entries);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = valid;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
    damaged.resize(random() % (damaged.size() + 1));
    // A shrunken string keeps its old capacity, where a read past the end could go unnoticed.
    std::vector<unsigned char> exact(damaged.begin(), damaged.end());
    UsnNodeMap nodes;
    const uint64_t stored = parseUsnRecords(exact.data(), exact.size(), nodes);
    // Stored records do not overlap and each takes at least the fixed part, which bounds the
    // count. Damaged references may coincide, so there can be fewer nodes than records.
    EXPECT_LE(stored, exact.size() / kUsnRecordFixedBytes);
    EXPECT_LE(nodes.size(), stored);
  }
}

}  // namespace
