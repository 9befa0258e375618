#include "platform/ntfs_volume.h"

#include "common/text.h"

// POSIX systems have no volume device with a USN interface: every question
// is answered "no", and the scanner walks the folders.
NtfsVolumeAccess systemNtfsVolumeAccess() {
  NtfsVolumeAccess access;
  access.fileSystemName = [](const NativeString&, NativeString&) { return false; };
  access.openVolume = [](const NativeString&, NtfsVolumeHandle& handle, uint32_t& error) {
    handle = nullptr;
    error = kNtfsErrorAccessDenied;
    return false;
  };
  access.enumUsnData = [](NtfsVolumeHandle, const UsnEnumRequest&, unsigned char*, size_t,
                          size_t& replyBytes, uint32_t& error) {
    replyBytes = 0;
    error = kNtfsErrorHandleEof;
    return false;
  };
  access.closeVolume = [](NtfsVolumeHandle) {};
  return access;
}

NativeString volumeNameToNative(std::u16string_view name) { return wideToUtf8(name); }
