#include "platform/case_fold.h"

NativeString toLower(NativeStringView s) {
  NativeString out(s);
  for (NativeChar& c : out) {
    // Per byte, independent of the C locale: only 'A'..'Z' change.
    if (c >= 'A' && c <= 'Z') c = static_cast<NativeChar>(c - 'A' + 'a');
  }
  return out;
}
