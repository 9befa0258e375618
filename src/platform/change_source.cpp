// The system's change source: the access table over the per-OS watching of
// change_source_os.h.

#include "platform/change_source.h"

#include "platform/change_source_os.h"

ChangeSourceAccess systemChangeSource() {
  ChangeSourceAccess access;
  access.open = openSystemChangeSource;
  access.wait = waitSystemChangeSource;
  access.close = closeSystemChangeSource;
  return access;
}
