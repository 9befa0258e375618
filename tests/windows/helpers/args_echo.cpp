// Prints each argument after the program's own path on a line of its own,
// in UTF-8, then copies its standard input to its standard output; exits
// with the number given by an argument "--exit=N" (else 0). An argument
// "--sleep" sleeps a minute; "--pid-file=PATH" writes its process id to
// PATH (whole when the file appears). The child-process tests run it to see
// exactly what a child receives, and what becomes of it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// Writes the process id to `path` through a temporary name, so that a
// reader never sees half of it.
void writePidFile(const std::wstring& path) {
  const std::wstring temporary = path + L".tmp";
  FILE* out = _wfopen(temporary.c_str(), L"wb");
  if (!out) return;
  std::fprintf(out, "%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  std::fclose(out);
  MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Bytes through unchanged: no "\r" added before "\n".
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  int exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = utf8(argv[i]);
    if (arg.rfind("--exit=", 0) == 0) exitCode = std::atoi(arg.c_str() + 7);
    if (arg == "--sleep") Sleep(60000);
    if (arg.rfind("--pid-file=", 0) == 0) writePidFile(argv[i] + 11);
    std::fwrite(arg.data(), 1, arg.size(), stdout);
    std::fputc('\n', stdout);
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, got, stdout);
  std::fflush(stdout);
  return exitCode;
}
