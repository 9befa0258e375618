#include "platform/child_process.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/child_process_os.h"
#include "platform/env.h"
#include "platform/win32/win32_files.h"

// The members of ChildProcess hold, on Windows: `process_` the child's
// process handle and `job_` its job object's handle (kernel handle values
// fit in 32 bits), `outFd_` a C runtime descriptor over the read end of the
// output pipe (_open_osfhandle).

namespace {

HANDLE handleOf(int64_t value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

// How long wait() sleeps between looks at a child.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// Reported as the signal that ended a child this object killed.
constexpr int kKilledSignal = 9;

// One argument quoted so that the C runtime's splitting (and
// CommandLineToArgvW) gives it back exactly: in double quotes when it holds
// blanks or quotes or is empty, with quotes and the backslashes before them
// escaped.
NativeString quoteArgument(const NativeString& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == NativeString::npos) return arg;
  NativeString out = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

bool isExecutableFile(const NativeString& path) {
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool hasExtension(const NativeString& name) {
  const size_t dot = name.find_last_of(L'.');
  return dot != NativeString::npos && dot + 1 < name.size();
}

// An inheritable handle to the null device, for the streams that go nowhere.
WinHandle openNullDevice() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return WinHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
}

// An inheritable read-only handle to the regular file `path`, for a child's
// standard input: the entry itself is opened (a final link is not
// followed) and must be a file on disk, not a folder, link or device, so
// the child reads the very file that was checked.
WinHandle openInputFile(const NativeString& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return WinHandle();
  }
  return file;
}

// A list of the handles the child may inherit, and nothing else of ours.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = true;
    std::sort(handles_.begin(), handles_.end());
    handles_.erase(std::unique(handles_.begin(), handles_.end()), handles_.end());
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return;
    }
    list_ = list;
  }
  ~InheritList() {
    if (initialized_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  // Null when the list could not be made: the child then inherits every
  // inheritable handle, which is still only the ones made for it here
  // (every other handle of the program is created non-inheritable).
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

NativeString programSearchPath() { return environmentVariable("PATH"); }

bool isSearchableFolder(const NativeString& dir) {
  return dir.size() >= 3 &&
         ((dir[1] == L':' && isPathSeparator(dir[2])) || (isPathSeparator(dir[0]) && isPathSeparator(dir[1])));
}

NativeString programInFolder(const NativeString& dir, const NativeString& name) {
  const NativeString candidate = joinPath(dir, name);
  if (hasExtension(name)) return isExecutableFile(candidate) ? candidate : NativeString();
  NativeString extensions = environmentVariable("PATHEXT");
  if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
  size_t extBegin = 0;
  while (extBegin < extensions.size()) {
    size_t extEnd = extensions.find(L';', extBegin);
    if (extEnd == NativeString::npos) extEnd = extensions.size();
    NativeString withExt = candidate + extensions.substr(extBegin, extEnd - extBegin);
    if (extEnd > extBegin && isExecutableFile(withExt)) return withExt;
    extBegin = extEnd + 1;
  }
  return NativeString();
}

bool ChildProcess::launch(const NativeString& program, const ChildSpec& spec) {
  NativeString commandLine = quoteArgument(program);
  for (size_t i = 1; i < spec.argv.size(); ++i) commandLine += L" " + quoteArgument(spec.argv[i]);

  WinHandle nullDevice = openNullDevice();
  if (!nullDevice.valid()) return false;
  WinHandle inputFile;
  if (!spec.inputFile.empty()) {
    inputFile = openInputFile(spec.inputFile);
    if (!inputFile.valid()) return false;
  }
  WinHandle outRead;
  WinHandle outWrite;
  const bool capture = spec.captureOutput || spec.captureErrors;
  if (capture) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    outRead.reset(readEnd);
    outWrite.reset(writeEnd);
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);  // our end stays ours
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inputFile.valid() ? inputFile.get() : nullDevice.get();
  startup.StartupInfo.hStdOutput = spec.captureOutput ? outWrite.get() : nullDevice.get();
  startup.StartupInfo.hStdError = spec.captureErrors ? outWrite.get() : nullDevice.get();
  InheritList inheritList({startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                           startup.StartupInfo.hStdError});
  startup.lpAttributeList = inheritList.get();

  // Suspended until it is in its job, so that nothing it starts escapes the
  // job's limit.
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (startup.lpAttributeList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  if (spec.newSession) flags |= CREATE_NEW_PROCESS_GROUP;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup.StartupInfo, &info)) {
    return false;
  }
  WinHandle process(info.hProcess);
  WinHandle thread(info.hThread);
  // The job's handle is not inheritable and stays in this process alone:
  // with kill-on-close, the system ends the job's processes when this
  // process ends and closes it, however it ends.
  WinHandle job(CreateJobObjectW(nullptr, nullptr));
  bool jobOk = job.valid();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (spec.memoryLimitBytes > 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(spec.memoryLimitBytes);
  }
  if (spec.dieWithParent) limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (jobOk && limits.BasicLimitInformation.LimitFlags != 0) {
    jobOk = SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) != FALSE;
  }
  jobOk = jobOk && AssignProcessToJobObject(job.get(), process.get());
  if (!jobOk && (spec.memoryLimitBytes > 0 || spec.newSession || spec.dieWithParent)) {
    // A limit that cannot be enforced is no limit: do not run it.
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return false;
  }
  ResumeThread(thread.get());

  process_ = static_cast<int64_t>(reinterpret_cast<intptr_t>(process.release()));
  if (jobOk) job_ = static_cast<int64_t>(reinterpret_cast<intptr_t>(job.release()));
  outWrite.reset();  // the child holds the only write end now
  if (outRead.valid()) {
    outFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(outRead.get()), _O_RDONLY | _O_BINARY);
    if (outFd_ >= 0) outRead.release();
  }
  return true;
}

int64_t ChildProcess::readPipe(char* buffer, size_t size, bool wait) {
  const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(outFd_));
  DWORD available = 0;
  // Fails when every writer has closed its end (or the pipe broke).
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return -1;
  if (available == 0) {
    if (wait) std::this_thread::sleep_for(kWaitSlice);
    return 0;
  }
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(available, size));
  if (!ReadFile(pipe, buffer, want, &got, nullptr) || got == 0) return -1;
  return got;
}

void ChildProcess::closeOutput() {
  if (outFd_ >= 0) _close(outFd_);  // closes the pipe handle too
  outFd_ = -1;
}

void ChildProcess::reap(bool block) {
  if (process_ <= 0 || ended_) return;
  const HANDLE process = handleOf(process_);
  if (WaitForSingleObject(process, block ? INFINITE : 0) != WAIT_OBJECT_0) return;
  ended_ = true;
  DWORD code = 0;
  if (termSignal_ == 0 && GetExitCodeProcess(process, &code)) exitCode_ = static_cast<int>(code);
}

void ChildProcess::waitSlice() { WaitForSingleObject(handleOf(process_), static_cast<DWORD>(kWaitSlice.count())); }

void ChildProcess::kill() {
  if (!running()) return;
  const HANDLE job = handleOf(job_);
  const bool killed = (newSession_ && job && TerminateJobObject(job, 1)) || TerminateProcess(handleOf(process_), 1);
  if (killed) termSignal_ = kKilledSignal;
}

void ChildProcess::dropProcess() {
  // Without JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE the processes in the job go
  // on once its handle is closed; with it, they are ended.
  if (job_ != 0) CloseHandle(handleOf(job_));
  job_ = 0;
  if (process_ <= 0) return;
  CloseHandle(handleOf(process_));
}
