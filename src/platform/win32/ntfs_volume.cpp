/*
 * Supplies the Windows calls for reading an NTFS volume's file records, bundled as a table of
 * functions. A handle from openVolumeDevice serves the enumUsnData calls and must be given to
 * closeVolumeDevice afterwards. Failed opens and enumerations hand back the Windows error code,
 * while success sets it to 0.
 */
#include "platform/ntfs_volume.h"

#include "platform/mingw_declarations.h"

namespace {

// The file-system name buffer handed to GetVolumeInformationW, in characters.
constexpr DWORD kFileSystemNameChars = 64;

bool volumeFileSystemName(const NativeString& volumeRoot, NativeString& name) {
  wchar_t buffer[kFileSystemNameChars + 1] = {};
  if (!GetVolumeInformationW(volumeRoot.c_str(), nullptr, 0, nullptr, nullptr, nullptr, buffer,
                             kFileSystemNameChars)) {
    return false;
  }
  name.assign(buffer);
  return true;
}

bool openVolumeDevice(const NativeString& devicePath, NtfsVolumeHandle& handle, uint32_t& error) {
  handle = nullptr;
  // A mounted volume is in use by others, so their reading and writing must be shared for the open
  // to succeed.
  HANDLE volume = CreateFileW(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  handle = volume;
  error = 0;
  return true;
}

bool enumUsnData(NtfsVolumeHandle handle, const UsnEnumRequest& request, unsigned char* buffer,
                 size_t capacity, size_t& replyBytes, uint32_t& error) {
  MFT_ENUM_DATA_V0 input = {};
  input.StartFileReferenceNumber = request.startFileReferenceNumber;
  input.LowUsn = request.lowUsn;
  input.HighUsn = request.highUsn;
  // DeviceIoControl takes a 32-bit size, so a larger capacity is capped instead of being cut to
  // its low bits.
  const DWORD outSize = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  DWORD returned = 0;
  if (!DeviceIoControl(static_cast<HANDLE>(handle), FSCTL_ENUM_USN_DATA, &input, sizeof(input), buffer,
                       outSize, &returned, nullptr)) {
    // The end of the enumeration arrives here too, as ERROR_HANDLE_EOF, so the caller needs the
    // code to tell it from a real failure.
    error = GetLastError();
    replyBytes = 0;
    return false;
  }
  error = 0;
  replyBytes = returned <= outSize ? returned : outSize;
  return true;
}

void closeVolumeDevice(NtfsVolumeHandle handle) { CloseHandle(static_cast<HANDLE>(handle)); }

}  // namespace

NtfsVolumeAccess systemNtfsVolumeAccess() {
  NtfsVolumeAccess access;
  access.fileSystemName = volumeFileSystemName;
  access.openVolume = openVolumeDevice;
  access.enumUsnData = enumUsnData;
  access.closeVolume = closeVolumeDevice;
  return access;
}

NativeString volumeNameToNative(std::u16string_view name) { return NativeString(name.begin(), name.end()); }
