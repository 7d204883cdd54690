// The window kit's storage over the screen file: windows by name become the kit's records,
// bitmaps and icons its images. The program opens RAIDSCRN.DAT once and makes this the kit's
// default storage.
#pragma once

#include "platform/kit/screen_record.h"
#include "shell/screen_file/screen_file.h"
#include "shell/screen_file/screen_records.h"

// The kit's record of a screen-file record (children and inner records included).
UI_OBJECT_RECORD ToKitRecord(const ScreenObjectRecord& record);

class ScreenFileStorage : public UI_STORAGE {
public:
  explicit ScreenFileStorage(const ScreenFile& file) : file_(file) {}
  // 0, or the ScreenStatus of the failure (the record then holds what was read before it).
  int ReadWindow(const std::string& name, UI_OBJECT_RECORD& out) override;
  int ReadImage(const std::string& directory, const std::string& name, UI_IMAGE& out) override;

private:
  const ScreenFile& file_;
};
