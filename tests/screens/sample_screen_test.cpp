// The screen file the build compiles from screens/ holds the sample dialog and its bitmaps.
#include <gtest/gtest.h>

#include "shell/screen_file/screen_bitmap.h"
#include "shell/screen_file/screen_records.h"

namespace {

// Reads the sample dialog's record from the built screen file, checks its controls against known
// values and then loads their bitmaps. Find matches a string id exactly among direct children and
// returns a pointer into the window's record, or null.
const ScreenObjectRecord* Find(const ScreenObjectRecord& w, const std::string& id) {
  for (const ScreenObjectRecord& c : w.children)
    if (c.common.stringId == id) return &c;
  return nullptr;
}

TEST(SampleScreen, TheBuiltScreenFileHoldsTheSampleDialogAndItsBitmaps) {
  ScreenFile file;
  ASSERT_EQ(file.Open(ARRAYMGR_SCREEN_FILE), ScreenStatus::OK) << file.LastError();
  ScreenObjectRecord w;
  std::string why;
  ASSERT_EQ(ReadScreenWindow(file, "RAIDSCRN.DAT~SAMPLE_DIALOG", w, &why), ScreenStatus::OK) << why;
  EXPECT_EQ(w.common.stringId, "SAMPLE_DIALOG");

  const ScreenObjectRecord* name = Find(w, "SAMPLE_NAME");
  // Fatal, because the next checks dereference the pointer.
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->classId, ScreenClass::UIW_STRING);
  EXPECT_EQ(name->text, "guest");
  const ScreenObjectRecord* ok = Find(w, "OK_BUTTON");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->value, 14001);
  EXPECT_EQ(ok->common.userFunction, "OkFunction");
  ASSERT_NE(Find(w, "CANCEL_BUTTON"), nullptr);
  ASSERT_NE(Find(w, "SAMPLE_PROMPT"), nullptr);

  // The image names are read relative to the current directory, so the change has to come before
  // the loop.
  ASSERT_EQ(file.ChangeDirectory("~UI_BITMAP"), ScreenStatus::OK);
  for (const char* id : {"OK_BUTTON", "CANCEL_BUTTON", "SAMPLE_PICTURE"}) {
    SCOPED_TRACE(id);
    ScreenBitmap bitmap;
    EXPECT_EQ(ReadScreenBitmap(file, Find(w, id)->imageName, bitmap), ScreenStatus::OK);
    // A successful status alone would not show that the bitmap has any content.
    EXPECT_GT(bitmap.width, 0);
  }
}

}  // namespace
