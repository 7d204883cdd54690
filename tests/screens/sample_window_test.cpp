// The sample dialog of the compiled screen file, built by the window kit by name and run
// modally on the headless display with injected clicks and keys.
#include "shell/screen_file/kit_storage.h"
#include "tests/platform/kit/kit_fixture.h"

namespace {

int gOkCalls = 0;
EVENT_TYPE OkFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) ++gOkCalls;
  return ccode;
}
const UI_USER_FUNCTION_ROW kTable[] = {{"OkFunction", OkFunction, nullptr}, {nullptr, nullptr, nullptr}};

class SampleWindowTest : public KitTest {
protected:
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_EQ(file.Open(ARRAYMGR_SCREEN_FILE), ScreenStatus::OK) << file.LastError();
    screenStorage = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(screenStorage.get());
    UI_WINDOW_OBJECT::SetUserTable(kTable);
    gOkCalls = 0;
  }
  ScreenFile file;
  std::unique_ptr<ScreenFileStorage> screenStorage;
};

TEST_F(SampleWindowTest, BuiltByNameAndRunModallyUntilItsOkButton) {
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~SAMPLE_DIALOG");
  ASSERT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  EXPECT_STREQ(window->Text(), "Sample Dialog");
  auto* name = dynamic_cast<UIW_STRING*>(window->Find("sample_name"));
  auto* picture = dynamic_cast<UIW_BUTTON*>(window->Find("SAMPLE_PICTURE"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(name->text, "guest");
  windows->Center(window);
  windows->Attach(window);
  EXPECT_EQ(picture->image.width, 8);
  EXPECT_EQ(picture->image.height, 7);

  Click(name);
  ws->InjectKey(VK_BACK);
  ws->InjectText("1");
  Click(window->Find("OK_BUTTON"));
  EVENT_TYPE ended = 0;
  UI_EVENT event;
  while (windows->IsAttached(window) && events->Get(event, Q_NO_BLOCK) == 0) {
    if (event.type == 14001 || event.type == 14002) {
      ended = event.type;
      break;
    }
    windows->Event(event);
  }
  EXPECT_EQ(ended, 14001);
  EXPECT_EQ(gOkCalls, 1);
  EXPECT_EQ(name->text, "gues1");
  ws->PaintAll();
  // The dialog is on the desktop: the border of the picture's logo is light blue.
  RECT r;
  GetWindowRect(picture->hwnd, &r);
  bool blue = false;
  for (int y = r.top; y < r.bottom && !blue; ++y)
    for (int x = r.left; x < r.right && !blue; ++x) blue = ws->DesktopPixel(x, y) == 0x0000FF;
  EXPECT_TRUE(blue);
  windows->Remove(window);
  delete window;
}

}  // namespace
