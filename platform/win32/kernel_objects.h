// The handle table behind every kernel HANDLE of the Win32 layer (devices, threads,
// semaphores). Internal to platform/win32.
#pragma once

#include <memory>

#include "platform/win32/win32_types.h"

namespace win32 {

class KernelObject {
public:
  virtual ~KernelObject() = default;
};

// Adds an object and returns its new handle (never null nor INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a handle that is not open.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes a handle; the object goes when its last user lets go. False when not open.
bool RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace win32
