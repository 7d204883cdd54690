// Named semaphores on file locks.
//
// A name is a file in the runtime directory. Each holder of a handle keeps a shared flock on
// it; the name "exists" while some process holds one. The kernel drops the locks of a process
// that dies, so a crash never leaves a name behind. A second file, the guard, is held
// exclusively around every create and open, so the test "does anyone hold it?" and the taking
// of the shared lock are one step for every other process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_objects.h"

namespace {

std::mutex& DirLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::string& RuntimeDirOverride() {
  static auto* dir = new std::string;
  return *dir;
}

class SemaphoreObject : public win32::KernelObject {
public:
  explicit SemaphoreObject(int fd) : fd_(fd) {}
  ~SemaphoreObject() override { close(fd_); }  // closing drops the shared lock

private:
  int fd_;
};

// Names may hold any character; keep the file name to a safe alphabet.
std::string FileNameFor(const std::string& name) {
  std::string file = "sem-";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      file += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      file += '%';
      file += hex[c >> 4];
      file += hex[c & 15];
    }
  }
  return file;
}

bool EnsureDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class GuardLock {
public:
  explicit GuardLock(const std::string& dir) {
    fd_ = open((dir + "/guard.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~GuardLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// Opens the semaphore `name`. create: make it when nobody holds it. Returns null with the
// error set, or the handle; *existed tells whether someone held it already.
HANDLE OpenNamed(const char* name, bool create, bool* existed) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string dir = win32::RuntimeDirectory();
  if (!EnsureDirectory(dir)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  GuardLock guard(dir);
  if (!guard.held()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = open((dir + "/" + FileNameFor(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // An exclusive lock is granted only when no process holds the name.
  bool nobodyHolds = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (nobodyHolds && !create) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Converting to shared is safe: every other creator or opener waits on the guard.
  if (flock(fd, LOCK_SH) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  *existed = !nobodyHolds;
  return win32::InsertHandle(std::make_shared<SemaphoreObject>(fd));
}

}  // namespace

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  HANDLE handle = OpenNamed(name, true, &existed);
  if (handle != nullptr) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) {
  bool existed = false;
  HANDLE handle = OpenNamed(name, false, &existed);
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

namespace win32 {

std::string RuntimeDirectory() {
  {
    std::lock_guard<std::mutex> hold(DirLock());
    if (!RuntimeDirOverride().empty()) return RuntimeDirOverride();
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/arraymgr";
  return "/tmp/arraymgr-" + std::to_string(getuid());
}

void SetRuntimeDirectoryForTest(const std::string& path) {
  std::lock_guard<std::mutex> hold(DirLock());
  RuntimeDirOverride() = path;
}

}  // namespace win32
