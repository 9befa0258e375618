// The shared part of terminal.h: the line loop over the per-OS byte reads
// (terminal_os.h).

#include "platform/terminal_os.h"

LineResult readByteLine(std::string& line, size_t maxBytes, ReadOneByte readOneByte, void* context) {
  bool readAny = false;
  bool tooLong = false;
  for (;;) {
    char byte = 0;
    const ByteRead read = readOneByte(context, byte);
    if (read == ByteRead::kInterrupted) return LineResult::kInterrupted;
    if (read == ByteRead::kFailed) return LineResult::kFailed;
    if (read == ByteRead::kEnd) {
      if (!readAny) return LineResult::kEnd;
      break;
    }
    readAny = true;
    if (byte == '\n') break;
    if (line.size() < maxBytes + 1) {
      line.push_back(byte);  // one byte beyond the bound keeps room for a "\r"
    } else {
      tooLong = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > maxBytes) return LineResult::kTooLong;
  return LineResult::kLine;
}
