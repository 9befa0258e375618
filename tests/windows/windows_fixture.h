#pragma once

// Helpers of the Windows tests: UTF-8 test paths as native paths, names in
// several scripts, and links made either by the system (junctions and
// symbolic links on Windows) or, where the system cannot make them (Wine),
// by tools/windows/test.sh beforehand on the Unix side.

#include <cstdint>
#include <string>

#include "platform/native_path.h"
#include "support/test_files.h"

// File and folder names outside ASCII: Cyrillic, Greek with a combining
// accent, CJK, and an emoji (a UTF-16 surrogate pair).
inline const std::string kCyrillicName = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82";               // отчёт
inline const std::string kGreekName = "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCC\x81";                  // καλή (decomposed)
inline const std::string kCjkName = "\xE6\x96\x87\xE6\xA1\xA3";                                    // 文档
inline const std::string kEmojiName = "\xF0\x9F\x93\x81 notes";                                  // 📁 notes

// Makes `link` a junction to the folder `target` (both absolute). False
// where the system cannot (Wine).
bool makeJunction(const std::string& link, const std::string& target);

// Makes `link` a symbolic link to `target`; false where the system cannot
// (no privilege, or Wine, whose call succeeds without making anything).
bool makeSymlink(const std::string& link, const std::string& target, bool toFolder);

// The Windows path of the link fixture that tools/windows/test.sh builds on
// the Unix side, given in TARNWICK_LINK_FIXTURE; empty when not given. It
// holds: "tree/real/inside.txt", "tree/loop" (a link to "tree"),
// "tree/elsewhere" (a link to "outside"), and "outside/outside.txt".
std::string linkFixture();

// The folder that holds the running test program.
NativeString testProgramFolder();

// Sets the file's attributes (FILE_ATTRIBUTE_* bits); false when refused.
bool setFileAttributes(const std::string& path, uint32_t attributes);
// The file's attributes as the system reports them; 0xFFFFFFFF when none.
uint32_t fileAttributes(const std::string& path);

inline constexpr uint32_t kAttributeReadOnly = 0x1;   // FILE_ATTRIBUTE_READONLY
inline constexpr uint32_t kAttributeOffline = 0x1000;  // FILE_ATTRIBUTE_OFFLINE

// Holds a file open for writing, sharing it for reading, writing and
// deletion, as another program would, for its lifetime.
class HeldOpenForWriting {
 public:
  explicit HeldOpenForWriting(const std::string& path);
  ~HeldOpenForWriting();
  HeldOpenForWriting(const HeldOpenForWriting&) = delete;
  HeldOpenForWriting& operator=(const HeldOpenForWriting&) = delete;
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};
