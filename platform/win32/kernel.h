// KERNEL32 subset: handles, devices, named semaphores, threads, time, process and paths.
// Implemented on POSIX. Every function behaves as the system's code expects of Windows;
// where Linux has no counterpart the behaviour is stated here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/win32_types.h"

// ---- Errors ----
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Handles and devices ----
// CreateFileA opens a device name registered in the device registry ("\\.\scsi0:"); an
// unregistered name fails with INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND. A device may be
// opened any number of times at once; calls on one handle are serialised.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
// Synchronous. When the device refuses the request (FALSE), the output buffer is left
// untouched, even when it is the input buffer too.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                     DWORD outLength, LPDWORD bytesReturned, void* overlapped);

// ---- Named semaphores ----
// Machine-wide (all processes of the user share the name space), and gone when the last
// handle closes, by CloseHandle or by the death of the process. CreateSemaphoreA on a name
// that exists returns a handle to it with GetLastError() == ERROR_ALREADY_EXISTS, in one step:
// no other process can slip between the test and the create. OpenSemaphoreA on a name that
// does not exist returns null with ERROR_FILE_NOT_FOUND.
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
HANDLE CreateSemaphoreA(void* security, LONG initialCount, LONG maximumCount, LPCSTR name);
HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);

// ---- Threads ----
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
// Starts a detached thread; null when it could not be started. The handle only names it.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
void Sleep(DWORD milliseconds);

// ---- Time ----
// Milliseconds since an arbitrary start, wrapping at 2^32 as on Windows.
DWORD GetTickCount();

// ---- Process ----
HANDLE GetCurrentProcess();
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
DWORD GetPriorityClass(HANDLE process);
// Ends the process at once with the code (standard streams are flushed first).
[[noreturn]] void ExitProcess(UINT exitCode);

// ---- Paths ----
// Return the length written (without the terminator), or the size needed when the buffer is
// too small, or 0 on failure, as Windows does.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
// The system directory: fixed when the program is built (ARRAYMGR_SYSTEM_DIR; a relative one
// is under the program's own folder); only a test may move it, through
// win32::SetSystemDirectoryForTest.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

namespace win32 {

// ---- The device registry, for the providers of devices ----
class Device {
public:
  virtual ~Device() = default;
  // Carries out one IOCTL. `in` holds inLength bytes; the answer goes into `out` (outLength
  // bytes of room), its size into *returned. Returns ERROR_SUCCESS or the error that
  // DeviceIoControl reports; on an error the caller's buffer is not changed.
  virtual DWORD Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength,
                        DWORD* returned) = 0;
};

// Registers a device under a name ("\\.\scsi0:", compared case-insensitively). False when
// the name is taken. Handles already open keep their device after it is unregistered.
bool RegisterDevice(const std::string& name, std::shared_ptr<Device> device);
bool UnregisterDevice(const std::string& name);

// ---- Test controls ----
// Replaces the tick source (null restores the real monotonic clock).
void SetTickCountSource(std::function<DWORD()> source);
// The next `count` calls of CreateThread fail.
void FailNextThreadCreations(int count);
void SetSystemDirectoryForTest(const std::string& path);
// The directory that holds the named objects of this user ($XDG_RUNTIME_DIR/arraymgr, else
// /tmp/arraymgr-<uid>). A test may move it to keep its names apart.
std::string RuntimeDirectory();
void SetRuntimeDirectoryForTest(const std::string& path);

}  // namespace win32
