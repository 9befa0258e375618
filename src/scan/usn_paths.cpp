/*
 * Brings a scan root into the form of the table's paths, and builds those paths by following
 * parent references up to the volume's root folder. isTableComparableRoot expects
 * normalizedUsnRoot's output, because it cuts off one trailing backslash unchecked.
 */
#include "scan/usn_paths.h"

namespace {

constexpr NativeChar kBackslash = TW_NATIVE('\\');
constexpr NativeChar kSlash = TW_NATIVE('/');
// "D:\" is the shortest root: the normalisation never cuts below it.
constexpr size_t kVolumeRootLength = 3;

bool isUnrewrittenName(NativeStringView name) {
  if (name.empty() || name == TW_NATIVE(".") || name == TW_NATIVE("..")) return false;
  return name.back() != TW_NATIVE('.') && name.back() != TW_NATIVE(' ');
}

}  // namespace

NativeString normalizedUsnRoot(NativeStringView root) {
  NativeString out(root);
  for (NativeChar& c : out) {
    if (c == kSlash) c = kBackslash;
  }
  while (out.size() > kVolumeRootLength && out.back() == kBackslash) out.pop_back();
  // The closing backslash keeps a prefix comparison on whole folder names: "D:\docs\" does not
  // match "D:\docs2\a.txt".
  if (out.empty() || out.back() != kBackslash) out.push_back(kBackslash);
  return out;
}

bool isTableComparableRoot(NativeStringView normalizedRoot) {
  if (normalizedRoot.size() <= kVolumeRootLength) return true;
  // Between the volume root and the one trailing '\'.
  NativeStringView rest = normalizedRoot.substr(kVolumeRootLength);
  rest.remove_suffix(1);
  while (true) {
    const size_t cut = rest.find(kBackslash);
    // A doubled backslash inside the root gives an empty name here, so "D:\a\\b\" is refused too.
    if (!isUnrewrittenName(rest.substr(0, cut))) return false;
    if (cut == NativeStringView::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

bool resolveUsnPath(const UsnNodeMap& nodes, uint64_t reference, NativeStringView volumeRoot,
                    std::vector<const NativeString*>& chain, NativeString& path) {
  chain.clear();
  uint64_t current = reference;
  while ((current & kUsnRecordNumberMask) != kUsnRootFolderRecord) {
    // Parent references that form a loop would never reach the root folder; the depth limit ends
    // them.
    if (current == 0 || chain.size() >= kUsnMaxPathDepth) return false;
    const auto found = nodes.find(current);
    if (found == nodes.end()) return false;
    // Points into `nodes`, so the map must stay unchanged until the path is built.
    chain.push_back(&found->second.name);
    current = found->second.parent;
  }
  if (chain.empty()) return false;  // the root folder itself is no file

  size_t length = volumeRoot.size();
  for (const NativeString* name : chain) length += name->size() + 1;
  path.clear();
  path.reserve(length);
  path.append(volumeRoot);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (path.empty() || path.back() != kBackslash) path.push_back(kBackslash);
    path.append(**it);
  }
  return true;
}

NativeString usnParentOf(NativeStringView path, NativeStringView volumeRoot) {
  const size_t cut = path.find_last_of(TW_NATIVE("\\/"));
  if (cut == NativeStringView::npos) return NativeString(path);
  // For "D:\a.txt" the cut is 2, and 2 + 1 is the root's length: the parent is "D:\" with its
  // backslash, since "D:" alone would mean the drive's current folder.
  if (cut + 1 == volumeRoot.size() && path.substr(0, volumeRoot.size()) == volumeRoot) {
    return NativeString(volumeRoot);
  }
  return NativeString(path.substr(0, cut));
}
