// The whole program over the embedded machine with a degraded RAID 5: a failed member dragged
// onto REBUILD_BUTTON with injected presses and moves, the rebuild run by the machine to its
// end, the target animated meanwhile; a ready disk dropped on FORMAT_BUTTON and its question
// cancelled.
#include <chrono>
#include <thread>

#include "engine/requests/completion_callbacks.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "shell/graphics/drag_drop.h"
#include "shell/graphics/drive_button.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/graphics_state.h"
#include "tests/shell/startup/startup_fixture.h"

namespace shelltest {
namespace {

// Runs the whole program against a machine folder prepared beforehand and plays the user's part
// through scripted steps. WriteRaid5 stores the configuration, the test then queues steps made of
// a condition to wait for and an action to take, and Run carries them out. Steps leave what they
// saw in local strings, which are checked after Run returns together with the log and the
// machine's own report. The order in which steps are queued is the order of the story, so a step
// put in the wrong place would wait for something that has not happened.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Used both as the size of each member's span and as the size of its device entry, so each span
// covers its whole disk.
constexpr uint32_t kMemberSectors = 0x4000;

class DragDropMachineTest : public StartupTest {
protected:
  void SetUp() override {
    StartupTest::SetUp();
    ResetGraphicsState();
  }
  void TearDown() override {
    ResetGraphicsState();
    StartupTest::TearDown();
  }
  // The machine gets a RAID 5 over channel 0 targets 0-2 and a ready disk at 5, as a previous
  // run of the program would have written it.
  void WriteRaid5() {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    ASSERT_TRUE(machine) << error;
    Sessions().AllAccessPasswordAccepted = true;
    RequestQueue queue;
    ASSERT_EQ(Request(queue, REQ_LOGIN, nullptr), 0);
    // Two bytes are handed over for the reply, but just the first is used as the channel count.
    uint8_t channels[2] = {};
    ASSERT_EQ(Request(queue, REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    // The configuration is read, changed and written back whole, so entries not touched here keep
    // what the adapter reported.
    ConfigImage image;
    ASSERT_EQ(Request(queue, REQ_READ_CONFIG, &image), 0);
    LogicalDriveEntry& drive = image.logicalDrives[0];
    drive.raidLevel = 5;
    drive.stripeCode = 8;
    drive.columns = 3;
    for (int c = 0; c < 3; ++c) {
      // Each column has one level holding one drive. For c = 1 the entry is channel 0, target 1,
      // start 0 and 0x4000 sectors.
      drive.spans[c].spanLevels = 1;
      // A small logical drive: the rebuild writes every sector of the member.
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, kMemberSectors};
      // On channel 0 the device index equals the target number, so c serves for both.
      image.devices[c] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, kMemberSectors};
    }
    image.logicalDriveCount = 1;
    ASSERT_EQ(Request(queue, REQ_WRITE_CONFIG, &image), 0);
    Request(queue, REQ_LOGOUT, nullptr);
    // The machine used for the setup is released and the engine reset before the program runs, so
    // that it starts over from what the folder holds.
    machine.reset();
    ResetEngine();
  }
  // Sends one request and returns its status. The block lives on this stack frame, so the request
  // has to be finished when Enqueue returns; the callback stores the result over REQUEST_PENDING.
  static int32_t Request(RequestQueue& queue, int32_t code, void* data) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.Enqueue(code, 0, StoreRequestStatus, &block);
    return block.status;
  }
  static MainWindow* Main() { return Shell().MainWindowInstance; }
  // Returns null while there is no main window, no such list or no such row, so waiting conditions
  // may call it at any time.
  static UIW_BUTTON* Row(int channel, int target) {
    auto* list = Main() ? dynamic_cast<UIW_VT_LIST*>(Main()->Find(("CHANNELVT_" + std::to_string(channel)).c_str())) : nullptr;
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  }
  // The placeholder lets a condition search the text without a null check.
  static std::string RowText(int channel, int target) {
    UIW_BUTTON* row = Row(channel, target);
    return row ? row->Text() : "(no row)";
  }
  // A missing object or window leaves the rectangle zeroed, which gives the point (0, 0).
  static POINT Centre(UI_WINDOW_OBJECT* object) {
    RECT r{};
    if (object != nullptr && object->hwnd != nullptr) GetWindowRect(object->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static std::string Shown() {
    HCURSOR cursor = GetCursor();
    // The null test comes first so that no cursor at all is not taken for a drag cursor that
    // failed to load.
    if (cursor != nullptr && cursor == LoadDragCursor(DragCursor::kBullseye)) return "BULLSEYE";
    if (cursor != nullptr && cursor == LoadDragCursor(DragCursor::kNoDrop)) return "NODROP";
    return "other";
  }
  // Runs inside the scripted steps, so a failure is counted and checked after Run instead of
  // ending the test here.
  std::string Control(const std::vector<std::string>& words) {
    std::string reply;
    bool reached = false;
    if (!adapter::SendControlCommand(machineFolder, words, &reply, &reached) || !reached) ++controlFailures;
    return reply;
  }
  // The steps of a drag of the row (channel, target) onto the object `target` names.
  void DragOnto(int channel, int target, const char* name, std::string* cursorAtStart, std::string* cursorOver) {
    // These calls only queue steps. The string pointers are kept in the actions, so the strings
    // must live until Run has returned.
    user.Then("the row pressed", [] { return true; }, [channel, target] {
      POINT p = Centre(Row(channel, target));
      win32::WindowSystem::Current()->InjectButton(p.x, p.y, 1, true);
    });
    // Waits for the row to enter its drag state; moving earlier would not show the cursor of a
    // drag.
    user.Then("the drag", [channel, target] {
      auto* row = dynamic_cast<DriveButton*>(Row(channel, target));
      return row != nullptr && row->dragging == 1;
    }, [name, cursorAtStart] {
      *cursorAtStart = Shown();
      POINT p = Centre(Main()->Find(name));
      // Two moves, one pixel apart, make sure the pointer is seen moving inside the target.
      win32::WindowSystem::Current()->InjectMouseMove(p.x - 1, p.y);
      win32::WindowSystem::Current()->InjectMouseMove(p.x, p.y);
    });
    // The button is released only once the target has accepted the drag, so a refused drag stops
    // here and does not pass as a drop.
    user.Then("over the target", [] { return Shown() == "BULLSEYE"; }, [name, cursorOver] {
      *cursorOver = Shown();
      POINT p = Centre(Main()->Find(name));
      win32::WindowSystem::Current()->InjectButton(p.x, p.y, 1, false);
    });
  }

  int controlFailures = 0;
};

TEST_F(DragDropMachineTest, AFailedMemberDroppedOnRebuildIsRebuiltWhileTheTargetAnimates) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5());
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  std::string atStart, over, whileRunning, afterwards, shown;
  LogInThroughTheSelection("secret");
  // The disk is failed while the program is running, so the failure has to reach the screen as a
  // change. The time factor is set first to shorten the rebuild that follows.
  WhenTheMainWindowRuns([&](MainWindow*) {
    Control({"time-factor", "1000"});
    Control({"fail", "0", "1"});
  });
  // The drag waits for this text because the row has to be known as failed before the rebuild
  // target accepts it.
  user.Then("the failure shown", [] { return RowText(0, 1).find("-Fail") != std::string::npos; }, [] {});
  DragOnto(0, 1, "REBUILD_BUTTON", &atStart, &over);
  // The log counts channels from 1 and targets from 0: channel 0, target 1 appears as CHNL 1 TARG
  // 1.
  user.Then("the rebuild started", [&] { return Count(Log(), "Rebuild Started on  CHNL 1 TARG 1.") == 1; },
            [&] { whileRunning = Main()->rebuildTarget->bitmapName; });
  // The machine rebuilds in real time (sped up): the stepped clock waits for it.
  user.Then("the rebuild completed", [&] {
    if (Count(Log(), "Rebuild completed on CHNL 1 TARG 1") == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return false;
  }, [] {});
  // The log line and the end of the animation are separate effects, so the picture's name is read
  // only after the count has dropped to 0.
  user.Then("the target at rest", [] { return Main()->rebuildTarget->runningCount == 0; }, [&] {
    afterwards = Main()->rebuildTarget->bitmapName;
    shown = Control({"show"});
  });
  CloseTheMainWindow();

  // Everything above only set the scene; the steps are carried out inside this call.
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(controlFailures, 0);
  EXPECT_EQ(atStart, "NODROP");
  EXPECT_EQ(over, "BULLSEYE");
  EXPECT_EQ(whileRunning, "rebuilderon");
  EXPECT_EQ(afterwards, "rebuilder");
  EXPECT_EQ(Count(Log(), "Rebuild Started on  CHNL 1 TARG 1."), 1) << Log();
  EXPECT_EQ(Count(Log(), "Rebuild completed on CHNL 1 TARG 1"), 1) << Log();
  // Asks the machine and not the screen, which proves that the disk itself came back online.
  EXPECT_NE(shown.find("channel 0 target 1: disk, online"), std::string::npos) << shown;
}

TEST_F(DragDropMachineTest, AReadyDiskDroppedOnFormatAsksAndCancelStopsTheAnimation) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5());
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  std::string atStart, over, asking, afterwards, shown;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([](MainWindow*) {});
  // Target 3 lies outside the RAID 5 on targets 0 to 2, so it can be offered for formatting.
  DragOnto(0, 3, "FORMAT_BUTTON", &atStart, &over);
  // The picture is read while the question is still open: the target already animates before the
  // user has answered.
  user.Then("the question", [] { return MessageShown("Going to Format..."); }, [&] {
    asking = Main()->formatTarget->bitmapName;
    ClickAt(ButtonWithText(Front(), "~Cancel"));
  });
  // Both conditions are needed: the question must have gone and the mark must have ended.
  user.Then("the target at rest", [] { return FrontIs("MAIN_RAID_WINDOW") && Main()->formatTarget->runningCount == 0; },
            [&] {
              afterwards = Main()->formatTarget->bitmapName;
              shown = Control({"show"});
            });
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(over, "BULLSEYE");
  EXPECT_EQ(asking, "formclok");
  EXPECT_EQ(afterwards, "formatdisk");
  // The disk is still ready after the cancel, as it was before the drag.
  EXPECT_NE(shown.find("channel 0 target 3: disk, ready"), std::string::npos) << shown;
}

}  // namespace
}  // namespace shelltest
