/*
 * Checks the path arithmetic of the USN enumeration on hand-built data, with no volume involved. A
 * root is normalized first, then judged on whether its spelling can match the table's names at
 * all. Node maps are keyed by the full file reference, sequence number included; resolving climbs
 * the parent references up to record 5 and joins the names behind the volume prefix.
 */
#include "scan/usn_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"
#include "usn_fake_volume.h"

namespace {

using namespace usn_test;

TEST(UsnPaths, NormalizedRootHasOneTrailingBackslash) {
  struct Case {
    const char* root;
    const char* normalized;
  };
  // The drive letter keeps its case, and a drive root keeps one backslash however many it came
  // with.
  const Case cases[] = {
      {"D:\\Photos\\2024", "D:\\Photos\\2024\\"},
      {"D:\\Photos\\\\", "D:\\Photos\\"},
      {"D:/Photos/2024/", "D:\\Photos\\2024\\"},
      {"D:\\", "D:\\"},
      {"C:/", "C:\\"},
      {"c:\\\\", "c:\\"},
      {"c:\\\\\\\\", "c:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizedUsnRoot(native(c.root)), native(c.normalized)) << c.root;
}

TEST(UsnPaths, OnlyRootsNamedAsTheTableNamesThemAreCompared) {
  struct Case {
    const char* normalized;
    bool comparable;
  };
  // A leading dot or an inner blank is an ordinary part of a name. A trailing one is not: D:\Data.
  // opens D:\Data, and the table lists only that second spelling.
  const Case cases[] = {
      {"D:\\", true},
      {"D:\\Data\\", true},
      {"D:\\Data\\.hidden\\x y\\", true},
      {"D:\\a\\\\b\\", false},  // empty component in the middle
      {"D:\\Data\\..\\Windows\\", false},
      {"D:\\.\\Data\\", false},
      {"D:\\Data.\\", false},  // the system drops trailing dots and blanks
      {"D:\\Data \\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isTableComparableRoot(native(c.normalized)), c.comparable) << c.normalized;
}

// A chain of `folders` folders below the root, and a file in the deepest.
UsnNodeMap deepChain(size_t folders) {
  UsnNodeMap nodes;
  // The root has sequence 5 here and no node in the map, so the climb must know it by its record
  // number.
  uint64_t parent = ref(kRoot, 5);
  for (size_t i = 0; i < folders; ++i) {
    nodes[ref(100 + i)] = UsnNode{TW_NATIVE("d"), parent, kDirectory, 0, true};
    parent = ref(100 + i);
  }
  nodes[ref(99)] = UsnNode{TW_NATIVE("f.txt"), parent, 0, 0, false};
  return nodes;
}

TEST(UsnPaths, ChainsUpTo512NamesResolve) {
  std::vector<const NativeString*> chain;
  NativeString path;
  // The map is a temporary: pointers left in chain must not be followed after this statement,
  // while path owns its text.
  ASSERT_TRUE(resolveUsnPath(deepChain(511), ref(99), TW_NATIVE("E:\\"), chain, path));  // 512 names
  std::string expected = "E:\\";
  for (int i = 0; i < 511; ++i) expected += "d\\";
  EXPECT_EQ(nativeToUtf8(path), expected + "f.txt");
  EXPECT_FALSE(resolveUsnPath(deepChain(512), ref(99), TW_NATIVE("E:\\"), chain, path));  // 513 names
}

TEST(UsnPaths, BrokenChainsDoNotResolve) {
  UsnNodeMap nodes;
  nodes[ref(30)] = UsnNode{TW_NATIVE("Data"), ref(kRoot), kDirectory, 0, true};
  nodes[ref(31)] = UsnNode{TW_NATIVE("ok.txt"), ref(30), 0, 0, false};
  nodes[ref(32)] = UsnNode{TW_NATIVE("orphan.txt"), ref(999), 0, 0, false};     // parent never enumerated
  nodes[ref(33)] = UsnNode{TW_NATIVE("zero.txt"), 0, 0, 0, false};              // parent 0
  nodes[ref(34)] = UsnNode{TW_NATIVE("stale.txt"), ref(30, 9), 0, 0, false};    // parent reused: other sequence
  nodes[ref(40)] = UsnNode{TW_NATIVE("A"), ref(41), kDirectory, 0, true};       // A and B hold each other
  nodes[ref(41)] = UsnNode{TW_NATIVE("B"), ref(40), kDirectory, 0, true};
  nodes[ref(42)] = UsnNode{TW_NATIVE("loop.txt"), ref(40), 0, 0, false};
  nodes[ref(43)] = UsnNode{TW_NATIVE("self.txt"), ref(43), 0, 0, false};        // its own parent
  nodes[ref(kRoot)] = UsnNode{TW_NATIVE("."), ref(kRoot), kDirectory, 0, true};  // the root folder itself

  std::vector<const NativeString*> chain;
  NativeString path = TW_NATIVE("untouched");
  EXPECT_TRUE(resolveUsnPath(nodes, ref(31), TW_NATIVE("E:\\"), chain, path));
  EXPECT_EQ(path, TW_NATIVE("E:\\Data\\ok.txt"));
  // From 42 the climb goes 40, 41, 40 and so on, so it needs an end of its own. Record 77 has no
  // node at all.
  for (uint64_t reference : {ref(32), ref(33), ref(34), ref(42), ref(43), ref(kRoot), ref(77)}) {
    EXPECT_FALSE(resolveUsnPath(nodes, reference, TW_NATIVE("E:\\"), chain, path)) << (reference & 0xFFFF);
  }
}

TEST(UsnPaths, ParentOfAFileInTheVolumeRootIsTheVolumeRoot) {
  struct Case {
    const char* path;
    const char* parent;
  };
  // Cut before its last backslash, C:\boot.ini would leave C:, which Windows takes as the current
  // folder of that drive.
  const Case cases[] = {
      {"C:\\boot.ini", "C:\\"},
      {"C:\\Data\\a.txt", "C:\\Data"},
      {"C:\\Data\\Sub\\b", "C:\\Data\\Sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(usnParentOf(native(c.path), TW_NATIVE("C:\\")), native(c.parent)) << c.path;
}

}  // namespace
