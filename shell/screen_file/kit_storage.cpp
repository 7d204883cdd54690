/*
 * Adapts the screen file to the window kit's storage interface. A window is read as a screen-file
 * record and copied field by field, with its nested records, into the kit's own type; an image is
 * decoded to a bitmap whose pixels are moved into the kit's image. Both reads return the screen
 * status as an int, with 0 for success.
 */
#include "shell/screen_file/kit_storage.h"

#include "shell/screen_file/screen_bitmap.h"

UI_OBJECT_RECORD ToKitRecord(const ScreenObjectRecord& r) {
  UI_OBJECT_RECORD k;
  k.classId = static_cast<int16_t>(r.classId);
  k.numberId = r.common.numberId;
  k.stringId = r.common.stringId;
  k.objectFlags = r.common.objectFlags;
  k.statusFlags = r.common.statusFlags;
  k.left = r.common.left;
  k.top = r.common.top;
  k.right = r.common.right;
  k.bottom = r.common.bottom;
  k.helpContext = r.common.helpContext;
  k.word1 = r.common.word1;
  k.word2 = r.common.word2;
  k.firstFunction = r.common.firstFunction;
  k.userFunction = r.common.userFunction;
  k.classFlags = r.classFlags;
  k.subFlags = r.subFlags;
  k.value = r.value;
  k.secondValue = r.secondValue;
  k.maxLength = r.maxLength;
  k.scroll = r.scroll;
  k.text = r.text;
  k.imageName = r.imageName;
  k.range = r.range;
  k.hasDisplayMetrics = r.hasDisplayMetrics;
  k.displayMetrics = r.displayMetrics;
  k.windowFlags = r.windowFlags;
  k.compareFunction = r.compareFunction;
  // Each nested record is converted by the same function, so the whole tree is copied in its
  // original order.
  for (const ScreenObjectRecord& child : r.children) k.children.push_back(ToKitRecord(child));
  for (const ScreenObjectRecord& inner : r.inner) k.inner.push_back(ToKitRecord(inner));
  return k;
}

int ScreenFileStorage::ReadWindow(const std::string& name, UI_OBJECT_RECORD& out) {
  ScreenObjectRecord record;
  ScreenStatus status = ReadScreenWindow(file_, name, record);
  // Converted even on failure, so the caller gets whatever was read before the error.
  out = ToKitRecord(record);
  return static_cast<int>(status);
}

int ScreenFileStorage::ReadImage(const std::string& directory, const std::string& name, UI_IMAGE& out) {
  ScreenBitmap bitmap;
  // An empty directory leaves a bare name, which is looked up in the file's current directory.
  std::string path = directory.empty() ? name : directory + "~" + name;
  ScreenStatus status = ReadScreenBitmap(file_, path, bitmap);
  // A failure returns before `out` is touched.
  if (status != ScreenStatus::OK) return static_cast<int>(status);
  out.width = bitmap.width;
  out.height = bitmap.height;
  out.pixels = std::move(bitmap.pixels);
  return 0;
}
