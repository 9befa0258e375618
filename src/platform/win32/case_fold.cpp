#include "platform/case_fold.h"

#include <cwctype>

NativeString toLower(NativeStringView s) {
  NativeString out(s);
  // Per UTF-16 code unit, as the C library folds it.
  for (NativeChar& c : out) c = static_cast<NativeChar>(std::towlower(static_cast<std::wint_t>(c)));
  return out;
}
