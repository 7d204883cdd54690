// The main window over a scripted adapter with a RAID 5 of three disks on channel 0 (a fourth
// disk ready), for the configuration windows and commands: the scripted user answers messages
// by their text and presses buttons of the window in front by their text.
#pragma once

#include <string>

#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "engine/sessions/session_state.h"
#include "shell/commands/configuration_commands_state.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "windows/progress/progress_state.h"

namespace windows_test {

class ConfigurationWindowTest : public shelltest::MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetConfigurationCommandsState();
    ResetPendingDrives();
    ResetProgressState();
    for (int t : {0, 1, 2, 3}) adapter.AddDisk(0, t);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  }
  void TearDown() override {
    // An initialization or check a test started is still polled for its progress when the
    // test ends: its block goes with the queue.
    if (main != nullptr && main->Queue() != nullptr)
      for (int i = 0; i < REQUEST_SLOTS; ++i) {
        const RequestSlot& slot = main->Queue()->Slot(i);
        const int32_t code = slot.code & ~REQ_RUNNING;
        if (slot.block == nullptr || (code != REQ_INITIALIZE_PROGRESS && code != REQ_CHECK_CONSISTENCY_PROGRESS)) continue;
        RequestBlock* block = slot.block;
        FreeRequestBuffer(static_cast<uint8_t*>(block->data));
        FreeRequestBlock(block);
      }
    // The monitor frames an operation opened go with the test's window manager.
    for (int k = 0; k < MONITOR_KINDS; ++k)
      if (MdiMonitorWindow* frame = ProgressValues().Monitors[k]) {
        windows->Remove(frame);
        delete frame;
      }
    ResetProgressState();
    ResetPendingDrives();
    ResetConfigurationCommandsState();
    MainWindowTest::TearDown();
  }

  // The scripted user presses `button` ("~OK", "~Cancel") on the message that shows `text`,
  // and remembers the message's title.
  void Answer(const std::string& text, const std::string& button = "~OK") {
    user.Then(text, [text] { return shelltest::MessageShown(text); }, [this, text, button] {
      answered.push_back(text + " [" + shelltest::Front()->Text() + "]");
      shelltest::ClickAt(shelltest::ButtonWithText(shelltest::Front(), button));
    });
  }
  // ... on the window `window` in front, the button whose text is `button`.
  void Press(const std::string& window, const std::string& button) {
    user.Then(window + " " + button, [window] { return shelltest::FrontIs(window.c_str()); }, [this, window, button] {
      answered.push_back(window + " " + button);
      shelltest::ClickAt(shelltest::ButtonWithText(shelltest::Front(), button));
    });
  }
  LogicalDriveButton* Icon(int d) { return Panel()->Icon(d); }
  std::string RaidCon() const { return shelltest::ReadFile(scratch.PathOf("RAID.CON")); }
  bool RaidConExists() const { return std::filesystem::exists(scratch.PathOf("RAID.CON")); }

  std::vector<std::string> answered;
};

}  // namespace windows_test
