/*
 * Holds the list of skipped folder names and tests one folder name against it by exact lookup
 * after lower-casing.
 */
#include "scan/skip_rules.h"

#include <unordered_set>

#include "platform/case_fold.h"

const std::vector<NativeString>& skippedFolderNames() {
  static const std::vector<NativeString> names = {
      TW_NATIVE("$recycle.bin"),
      TW_NATIVE("system volume information"),
      TW_NATIVE("windows"),
      TW_NATIVE("program files"),
      TW_NATIVE("program files (x86)"),
      TW_NATIVE("programdata"),
      TW_NATIVE("recovery"),
      TW_NATIVE("perflogs"),
      TW_NATIVE(".git"),
      TW_NATIVE("node_modules"),
      TW_NATIVE(".rustup"),
      TW_NATIVE(".cargo"),
      TW_NATIVE("temp"),
      TW_NATIVE("inetcache"),
      TW_NATIVE("crashdumps"),
  };
  return names;
}

bool shouldSkipDirectory(NativeStringView name, bool skipSystem) {
  if (!skipSystem) return false;
  // A hashed copy of the list, built once on the first call that gets here. Only `name` is
  // lower-cased, so an entry with a capital letter would never match.
  static const std::unordered_set<NativeString> skipped(skippedFolderNames().begin(), skippedFolderNames().end());
  return skipped.count(toLower(name)) != 0;
}
