#include "scan/skip_rules.h"

#include <unordered_set>

#include "platform/case_fold.h"

namespace {

// Built once, thread-safely, on first use; only read afterwards.
const std::unordered_set<NativeString>& skipped() {
  static const std::unordered_set<NativeString> names = {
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

}  // namespace

bool shouldSkipDirectory(NativeStringView name, bool skipSystem) {
  return skipSystem && skipped().count(toLower(name)) != 0;
}
