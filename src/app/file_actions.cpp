#include "app/file_actions.h"

#include <imgui.h>

#include "app/search_actions.h"
#include "common/text.h"
#include "platform/default_app.h"

void openHit() {
  const SearchHit* hit = selectedHit();
  if (!hit) return;
  openWithDefaultApp(utf8ToNative(hit->path));
}

void openHitFolder() {
  const SearchHit* hit = selectedHit();
  if (!hit) return;
  openWithDefaultApp(folderOfPath(utf8ToNative(hit->path)));
}

void copyHitPath() {
  const SearchHit* hit = selectedHit();
  if (!hit) return;
  ImGui::SetClipboardText(sanitizeUtf8(hit->path).c_str());
}

NativeString folderOfPath(const NativeString& path) {
  // Only this platform's separators count: on Linux a backslash is an
  // ordinary character of a file name.
  const NativeString parent = parentPath(path);
  return parent.empty() ? path : parent;
}
