#include "scan/usn_blocked.h"

const std::vector<NativeString>& blockedFragments() {
  static const std::vector<NativeString> fragments = {
      TW_NATIVE("\\$recycle.bin\\"),
      TW_NATIVE("\\system volume information\\"),
      TW_NATIVE("\\windows\\"),
      TW_NATIVE("\\program files\\"),
      TW_NATIVE("\\program files (x86)\\"),
      TW_NATIVE("\\programdata\\"),
      TW_NATIVE("\\recovery\\"),
      TW_NATIVE("\\perflogs\\"),
      TW_NATIVE("\\.git\\"),
      TW_NATIVE("\\node_modules\\"),
      TW_NATIVE("\\.rustup\\"),
      TW_NATIVE("\\.cargo\\"),
      TW_NATIVE("\\temp\\"),
      TW_NATIVE("\\inetcache\\"),
      TW_NATIVE("\\crashdumps\\"),
  };
  return fragments;
}

bool containsBlockedFragment(NativeStringView lowerPath) {
  for (const NativeString& fragment : blockedFragments()) {
    if (lowerPath.find(fragment) != NativeStringView::npos) return true;
  }
  return false;
}
