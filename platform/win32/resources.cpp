/*
 * Keeps the program's pictures in one process-wide map and turns them into native bitmaps on
 * demand. Registration fills the map, LoadBitmapA looks a name up and builds a new bitmap on each
 * call, and one mutex guards every access to the map.
 */
#include "platform/win32/resources.h"

#include <strings.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::string, win32::BitmapResource, NoCase>& Resources() {
  static auto* resources = new std::map<std::string, win32::BitmapResource, NoCase>;
  return *resources;
}

}  // namespace

bool win32::RegisterBitmapResource(const char* name, const BitmapResource& bitmap) {
  // Both factors are widened before multiplying: 70000 x 70000 would overflow an int.
  if (!name || bitmap.width <= 0 || bitmap.height <= 0 ||
      bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
    return false;
  std::lock_guard<std::mutex> hold(Lock());
  Resources()[name] = bitmap;
  return true;
}

void win32::ClearBitmapResources() {
  std::lock_guard<std::mutex> hold(Lock());
  Resources().clear();
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
  if (!name) return nullptr;
  win32::BitmapResource copy;
  {
    // Copied under the lock, so the bitmap is built after release and a concurrent replace or
    // clear cannot touch its pixels.
    std::lock_guard<std::mutex> hold(Lock());
    auto it = Resources().find(name);
    if (it == Resources().end()) return nullptr;
    copy = it->second;
  }
  return win32::CreateIndexedBitmap(copy.width, copy.height, copy.pixels.data(), copy.palette.data(),
                                    static_cast<int>(copy.palette.size()), copy.transparentIndex);
}
