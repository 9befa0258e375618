#pragma once

#include "platform/native_path.h"
#include "platform/ntfs_volume.h"
#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"

// Enumerates the files below options.root from the NTFS master file table
// when the root lies on an NTFS volume that this process may read. Pushes one
// Candidate per file (needsStat set: the worker reads size and times) and
// counts it in state.scanned. Returns false, having pushed nothing, when the
// volume cannot be enumerated this way; the caller then walks the folders
// instead. True once the table has been read, also when a cancel or a
// closed queue ended the pushes early or nothing was emitted.
// Logs the outcome through appendLog ("usn ..."), except when the root is not
// on a lettered NTFS volume. Scan thread.
bool tryEnumerateUsn(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state);
// The same, also telling whether every file under the root was pushed:
// `complete` is true only when the table was read to its end, every path
// could be built and no cancel or closed queue stopped the pushes. Only
// then may files that were not pushed be taken for gone.
bool tryEnumerateUsn(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state,
                     bool& complete);

// True when `root` starts with a drive letter, ':' and a separator and the
// volume's file system is NTFS (in any case); then `volumeRoot` ("D:\", the
// letter as written) and `devicePath` ("\\.\D:") are filled. A UNC path, a
// bare or drive-relative "D:" root and other file systems give false.
bool isNtfsVolume(const NativeString& root, NativeString& volumeRoot, NativeString& devicePath);

// Replaces, for the whole process, the volume access that isNtfsVolume and
// tryEnumerateUsn use (tests put a scripted volume here);
// restoreNtfsVolumeAccess puts the platform's back. A call copies the access
// when it starts, so replace it only while no scan runs.
void setNtfsVolumeAccess(NtfsVolumeAccess access);
void restoreNtfsVolumeAccess();
