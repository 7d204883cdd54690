// Errors, threads, time, process and paths of the KERNEL32 subset.
#include "platform/win32/kernel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win32/files.h"

#include "platform/win32/kernel_objects.h"

#ifndef ARRAYMGR_SYSTEM_DIR
#define ARRAYMGR_SYSTEM_DIR "/etc/arraymgr"
#endif

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

std::mutex& ControlsLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::function<DWORD()>& TickSource() {
  static auto* source = new std::function<DWORD()>;
  return *source;
}
std::atomic<int> failingThreadStarts{0};
// A relative system directory is the program's own folder's subfolder (a build tree or a
// self-contained install keeps its password file beside the program); an absolute one is
// taken as it stands.
std::string BuiltSystemDirectory() {
  std::string dir = ARRAYMGR_SYSTEM_DIR;
  if (dir.empty() || dir.front() == '/') return dir;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return dir;
  std::string program(self, static_cast<size_t>(n));
  size_t slash = program.rfind('/');
  return slash == std::string::npos ? dir : program.substr(0, slash + 1) + dir;
}
std::string& SystemDirectory() {
  static auto* dir = new std::string(BuiltSystemDirectory());
  return *dir;
}
std::atomic<DWORD> priorityClass{NORMAL_PRIORITY_CLASS};

class ThreadObject : public win32::KernelObject {};

// Copies `text` into a Win32-style buffer: the length on success, the size needed (with the
// terminator) when it does not fit.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int failing = failingThreadStarts.load();
  while (failing > 0 && !failingThreadStarts.compare_exchange_weak(failing, failing - 1)) {
  }
  if (failing > 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  static std::atomic<DWORD> nextId{1};
  DWORD id = nextId++;
  try {
    std::thread([start, parameter] { start(parameter); }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return win32::InsertHandle(std::make_shared<ThreadObject>());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetTickCount() {
  {
    std::lock_guard<std::mutex> hold(ControlsLock());
    if (TickSource()) return TickSource()();
  }
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL SetPriorityClass(HANDLE, DWORD cls) {
  // Raising the priority needs a privilege most users lack; the class is kept either way,
  // and a refused raise is not an error (the program runs at normal priority).
  priorityClass = cls;
  if (cls == HIGH_PRIORITY_CLASS) setpriority(PRIO_PROCESS, 0, -5);
  return TRUE;
}

DWORD GetPriorityClass(HANDLE) { return priorityClass; }

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
  _exit(static_cast<int>(exitCode));
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char path[4096];
  if (getcwd(path, sizeof path) == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyOut(path, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  // A Windows-form path (a drive, or '\\' separators) goes through the drive table.
  std::string native = path ? path : "";
  if (path && ((native.size() >= 2 && native[1] == ':' && std::isalpha(static_cast<unsigned char>(native[0]))) ||
               native.find('\\') != std::string::npos) &&
      !win32::ToLinuxPath(path, native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (path == nullptr || chdir(native.c_str()) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameA(HINSTANCE, LPSTR buffer, DWORD size) {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  path[n] = '\0';
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Windows truncates and terminates when the buffer is too small.
  DWORD length = static_cast<DWORD>(n) < size ? static_cast<DWORD>(n) : size - 1;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  if (length < static_cast<DWORD>(n)) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return length;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::lock_guard<std::mutex> hold(ControlsLock());
  return CopyOut(SystemDirectory(), buffer, size);
}

namespace win32 {

void SetTickCountSource(std::function<DWORD()> source) {
  std::lock_guard<std::mutex> hold(ControlsLock());
  TickSource() = std::move(source);
}

void FailNextThreadCreations(int count) { failingThreadStarts = count; }

void SetSystemDirectoryForTest(const std::string& path) {
  std::lock_guard<std::mutex> hold(ControlsLock());
  SystemDirectory() = path;
}

}  // namespace win32
