#pragma once

// The preview of the selected result: its text, prepared once per
// selection, and the formatting of its size and date. UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>

// Largest text, in bytes, that extraction may produce for a preview.
inline constexpr uint64_t kPreviewExtractLimit = 262144;
// Longest preview kept, in bytes: bounds what is laid out every frame.
inline constexpr size_t kPreviewCap = 22000;
// Appended to a preview that was cut: a blank line and "…".
inline constexpr const char* kPreviewCutMarker = "\n\n\xE2\x80\xA6";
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

// Fills g_preview for the selected hit: the text stored by the last scan;
// for PDF files (when the PDF library is usable) and allowed cloud
// placeholders, freshly extracted text, written back to the index when no
// scan runs; one of the cloud messages where a placeholder cannot be read.
// Cut to kPreviewCap bytes plus the cut marker. Empty without a selection.
void loadPreview();

// "0 B", "1.5 KB", "1024.0 KB", ... "TB" at most.
std::string formatSize(int64_t bytes);

// The info line's date: the local time of `modified` in kDateFormat, or
// "—" when it is 0 or less or cannot be converted.
std::string modifiedText(int64_t modified);

// "<size>  ·  <kind>  ·  modified <date>" for the selected hit.
std::string previewInfoLine(int64_t size, const std::string& kind, int64_t modified);
