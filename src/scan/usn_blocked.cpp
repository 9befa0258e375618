/*
 * Puts a backslash on both sides of each skipped name and searches paths for the results: "\temp\"
 * is found in "d:\temp\a.txt" but not in "d:\temp.old\a.txt".
 */
#include "scan/usn_blocked.h"

#include "scan/skip_rules.h"

const std::vector<NativeString>& blockedFragments() {
  static const std::vector<NativeString> fragments = [] {
    std::vector<NativeString> out;
    for (const NativeString& name : skippedFolderNames()) out.push_back(TW_NATIVE("\\") + name + TW_NATIVE("\\"));
    return out;
  }();
  return fragments;
}

bool containsBlockedFragment(NativeStringView lowerPath) {
  for (const NativeString& fragment : blockedFragments()) {
    if (lowerPath.find(fragment) != NativeStringView::npos) return true;
  }
  return false;
}
