// libFuzzer target of the screen-file reader: any bytes, read as a whole screen file (every
// entry of the root's directories opened, windows built by name, bitmaps decoded) and as a
// bare record and bitmap, must give a status, never a crash, an overrun or a hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/screen_file/screen_bitmap.h"
#include "shell/screen_file/screen_format.h"
#include "shell/screen_file/screen_records.h"

namespace {

constexpr size_t MAX_ENTRIES = 64;

void WalkDirectory(const ScreenFile& file, const char* path) {
  ScreenInode dir;
  if (file.ResolveDirectory(path, dir) != ScreenStatus::OK) return;
  std::vector<ScreenDirEntry> entries;
  if (file.ReadDirectory(dir, entries) != ScreenStatus::OK) return;
  if (entries.size() > MAX_ENTRIES) entries.resize(MAX_ENTRIES);
  for (const ScreenDirEntry& e : entries) {
    ScreenInode inode;
    if (file.ReadInode(e.inode, inode) != ScreenStatus::OK) continue;
    std::vector<uint8_t> bytes;
    if (inode.IsDirectory()) {
      std::vector<ScreenDirEntry> inner;
      (void)file.ReadDirectory(inode, inner);
      continue;
    }
    if (file.ReadObject(inode, bytes) != ScreenStatus::OK) continue;
    ScreenObjectRecord record;
    ScreenBitmap bitmap;
    (void)ParseScreenWindow(bytes, record);
    (void)ParseScreenBitmap(bytes, bitmap);
    (void)ReadScreenWindow(file, "RAIDSCRN.DAT~" + e.name, record);
    (void)ReadScreenWindow(file, std::string("RAIDSCRN.DAT") + path + "~" + e.name, record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  ScreenObjectRecord record;
  ScreenBitmap bitmap;
  (void)ParseScreenWindow(bytes, record);
  (void)ParseScreenBitmap(bytes, bitmap);
  if (size >= 2) {
    const auto id = static_cast<int16_t>(data[0] | (data[1] << 8));
    if (IsScreenClass(id)) (void)ParseScreenRecord(bytes.subspan(2), static_cast<ScreenClass>(id), false, record);
  }

  ScreenFile file;
  if (file.OpenBytes(std::vector<uint8_t>(data, data + size)) != ScreenStatus::OK) return 0;
  for (const char* dir : {"~", screen_format::WINDOW_DIRECTORY, screen_format::BITMAP_DIRECTORY,
                          screen_format::ICON_DIRECTORY, screen_format::HELP_DIRECTORY})
    WalkDirectory(file, dir);
  if (file.ChangeDirectory(screen_format::BITMAP_DIRECTORY) == ScreenStatus::OK)
    (void)ReadScreenBitmap(file, "OK.ICO", bitmap);
  return 0;
}
