#pragma once

// The preview of the selected result: its text, prepared once per
// selection, and the formatting of its size and date. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "platform/native_path.h"

// Largest text, in bytes, that extraction may produce for a preview.
inline constexpr uint64_t kPreviewExtractLimit = 262144;
// Longest preview kept, in bytes: bounds what is laid out every frame.
inline constexpr size_t kPreviewCap = 22000;
// Appended to a preview that was cut: a blank line and "…".
inline constexpr const char* kPreviewCutMarker = "\n\n\xE2\x80\xA6";
// Shown while a preview's text is read afresh and nothing is stored yet.
inline constexpr const char* kReadingText = "Reading\xE2\x80\xA6";
// Date of the info line, in local time.
inline constexpr const char* kDateFormat = "%Y-%m-%d %H:%M";
// Shown for a file without a usable modification time: "—".
inline constexpr const char* kNoDateText = "\xE2\x80\x94";

inline constexpr const char* kCloudOnlyMessage =
    "Cloud-only file. Enable 'Index cloud file contents' to read it, or download it once in File "
    "Explorer.";
inline constexpr const char* kCloudFailedMessage =
    "Cloud file could not be read. Open it once in File Explorer or check that its cloud provider is "
    "running.";

// Fills g_preview.text for the selected hit: the text stored by the last scan,
// or one of the cloud messages. PDF files (when the PDF library is usable)
// and allowed cloud placeholders are read afresh on g_previewWorker's
// thread meanwhile; pollPreview shows that text when it arrives. Cut to
// kPreviewCap bytes plus the cut marker. Empty without a selection. A
// reading still on its way for an earlier selection is dropped.
void loadPreview();

// Every frame: when the fresh text of the selected hit has arrived, writes
// it back to the index (writeBackContent: through the watcher while it owns
// the write connection; not while a scan's writer owns it) and shows it. Text that arrives empty leaves a PDF's
// stored text and shows kCloudFailedMessage for a cloud file.
void pollPreview();

// True while fresh text for the selected hit is on its way.
bool previewReading();

// Drops the reading on its way, if any (the index is closing: its text
// must not be written to whatever opens next).
void forgetPreviewReading();

// Waits until the reading on its way has finished, then applies it as
// pollPreview does. For tests and scripted runs; blocks the caller.
void waitForPreview();

// Test seam (common/test_seam.h): where previews get what they read.
struct PreviewSeam {
  std::function<bool()> pdfLibraryUsable = pdfTextAvailable;
  std::function<bool(const NativeString& path)> isCloudPlaceholder = ::isCloudPlaceholder;
  std::function<std::string(const NativeString& path, const NativeString& ext, const std::string& kind, int64_t size,
                            uint64_t limit)>
      extract = extractContent;
};
PreviewSeam& previewSeam();

// "0 B", "1.5 KB", "1024.0 KB", ... "TB" at most.
std::string formatSize(int64_t bytes);

// The info line's date: the local time of `modified` in kDateFormat, or
// "—" when it is 0 or less or cannot be converted.
std::string modifiedText(int64_t modified);

// "<size>  ·  <kind>  ·  modified <date>" for the selected hit.
std::string previewInfoLine(int64_t size, const std::string& kind, int64_t modified);
