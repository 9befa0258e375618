#include "platform/terminal.h"

#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/mingw_declarations.h"
#include "platform/secure_memory.h"
#include "platform/terminal_os.h"
#include "platform/termination.h"

namespace {

HANDLE handleOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::kOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::kError:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Turns echo off on a console for its lifetime and restores the previous
// mode on every path. Does nothing when the handle is no console.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (!input_ || !GetConsoleMode(input_, &saved_)) return;
    active_ = SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != FALSE;
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(input_, saved_);
    // The Enter was not echoed: end the prompt's line, as a terminal does.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (isConsole(error)) WriteConsoleW(error, L"\r\n", 2, &written, nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

enum class UnitResult { kUnit, kEnd, kFailed };

// A console gives UTF-16 units; the line is collected as such and turned
// into UTF-8 once it is complete.
LineResult readConsoleLine(HANDLE input, std::string& line, size_t maxBytes) {
  // Each UTF-8 byte needs at most one unit, so this bounds a line that fits.
  std::vector<wchar_t> units;
  units.reserve(maxBytes + 2);
  bool tooLong = false;
  bool readAny = false;
  for (;;) {
    wchar_t unit = 0;
    DWORD got = 0;
    const BOOL ok = ReadConsoleW(input, &unit, 1, &got, nullptr);
    if (terminationSignal() != 0) return LineResult::kInterrupted;
    if (!ok) return LineResult::kFailed;
    if (got == 0 || unit == 0x1A) {  // Ctrl-Z: the console's end of input
      if (!readAny) return LineResult::kEnd;
      break;
    }
    readAny = true;
    if (unit == L'\n') break;
    if (units.size() < maxBytes + 1) {
      units.push_back(unit);
    } else {
      tooLong = true;
    }
  }
  if (!units.empty() && units.back() == L'\r') units.pop_back();
  std::string utf8 = wideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
  wipeMemory(units.data(), units.capacity() * sizeof(wchar_t));
  const bool fits = !tooLong && utf8.size() <= maxBytes;
  if (fits) line.append(utf8);
  wipeMemory(utf8.data(), utf8.size());
  return fits ? LineResult::kLine : LineResult::kTooLong;
}

// A pipe or a file gives bytes (`context` is its handle).
ByteRead readHandleByte(void* context, char& byte) {
  DWORD got = 0;
  const BOOL ok = ReadFile(static_cast<HANDLE>(context), &byte, 1, &got, nullptr);
  if (terminationSignal() != 0) return ByteRead::kInterrupted;
  if (!ok && GetLastError() != ERROR_BROKEN_PIPE) return ByteRead::kFailed;
  return !ok || got == 0 ? ByteRead::kEnd : ByteRead::kByte;
}

}  // namespace

bool isTerminal(StandardStream stream) { return isConsole(handleOf(stream)); }

int terminalColumns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handleOf(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

LineResult readInputLine(std::string& line, size_t maxBytes, bool hideTyping) {
  line.clear();
  line.reserve(maxBytes + 1);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!input || input == INVALID_HANDLE_VALUE) return LineResult::kEnd;
  if (!isConsole(input)) return readByteLine(line, maxBytes, readHandleByte, input);
  EchoOff echoOff(hideTyping ? input : nullptr);
  return readConsoleLine(input, line, maxBytes);
}
