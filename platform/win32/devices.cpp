// The device registry behind CreateFileA and DeviceIoControl.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_objects.h"

namespace {

// Lower-cases a name for use as registry key. The unsigned char parameter matters: tolower is
// undefined for negative values other than EOF.
std::string Fold(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<win32::Device>> devices;
};

// Never deleted, so the registry can still be used while other statics are being destroyed.
Registry& Devices() {
  static Registry* registry = new Registry;
  return *registry;
}

// One open handle: calls on it are serialised, as on a handle opened without overlapped I/O.
class DeviceHandle : public win32::KernelObject {
public:
  explicit DeviceHandle(std::shared_ptr<win32::Device> device) : device_(std::move(device)) {}
  std::mutex calls;
  win32::Device& device() { return *device_; }

private:
  std::shared_ptr<win32::Device> device_;
};

}  // namespace

// Opens registered devices only, by name in any case; the other arguments are ignored. The device
// is copied out under the lock, which is released before the handle is made.
HANDLE CreateFileA(LPCSTR name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<win32::Device> device;
  {
    Registry& r = Devices();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.devices.find(Fold(name));
    if (it != r.devices.end()) device = it->second;
  }
  if (!device) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return win32::InsertHandle(std::make_shared<DeviceHandle>(std::move(device)));
}

BOOL CloseHandle(HANDLE handle) {
  if (!win32::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                     LPDWORD bytesReturned, void*) {
  auto device = win32::LookupHandleAs<DeviceHandle>(handle);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((in == nullptr && inLength != 0) || (out == nullptr && outLength != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The device works on copies, so that a refused request leaves the caller's buffer as it was.
  std::vector<BYTE> input(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + inLength);
  std::vector<BYTE> output(outLength);
  // Starts with the caller's bytes, so the device can read them and those it leaves alone come
  // back unchanged.
  if (out != nullptr && outLength != 0) std::copy_n(static_cast<const BYTE*>(out), outLength, output.begin());
  DWORD returned = 0;
  DWORD error;
  {
    std::lock_guard<std::mutex> hold(device->calls);
    error = device->device().Control(code, input.data(), inLength, output.data(), outLength, &returned);
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // Limits what the device claims: 100 bytes reported for a 16-byte buffer become 16, which keeps
  // the copy inside both buffers.
  returned = std::min(returned, outLength);
  if (returned != 0) std::copy_n(output.begin(), returned, static_cast<BYTE*>(out));
  if (bytesReturned != nullptr) *bytesReturned = returned;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace win32 {

// A name already taken, in any case, gives false and the first device stays.
bool RegisterDevice(const std::string& name, std::shared_ptr<Device> device) {
  if (!device) return false;
  Registry& r = Devices();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.devices.emplace(Fold(name), std::move(device)).second;
}

bool UnregisterDevice(const std::string& name) {
  // Declared before the lock so that it is destroyed after it. If this was the last reference, the
  // device's destructor runs with the registry unlocked and may call back into it.
  std::shared_ptr<Device> doomed;
  Registry& r = Devices();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.devices.find(Fold(name));
  if (it == r.devices.end()) return false;
  doomed = std::move(it->second);
  r.devices.erase(it);
  return true;
}

}  // namespace win32
