// The whole program over the embedded machine with a RAID 5 on channel 0: a member failed or
// predicted to fail from the machine's control socket reaches the views through the poll,
// the main loop's notification and the adapter panel's re-read ("READING BY NOTIFICATION"),
// with the timer's ticks stepped by the scripted user.
#include "engine/requests/completion_callbacks.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/wait_window.h"
#include "shell/graphics/logical_drive_button.h"
#include "tests/shell/startup/startup_fixture.h"

namespace shelltest {
namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MainWindowRunTest : public StartupTest {
protected:
  // The machine gets a RAID 5 over channel 0 targets 0-2 (and a hot spare at target 3), as a
  // previous run of the program would have written it.
  void WriteRaid5(bool spare) {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    ASSERT_TRUE(machine) << error;
    Sessions().AllAccessPasswordAccepted = true;
    RequestQueue queue;
    ASSERT_EQ(Request(queue, REQ_LOGIN, nullptr), 0);
    uint8_t channels[2] = {};
    ASSERT_EQ(Request(queue, REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    ConfigImage image;
    ASSERT_EQ(Request(queue, REQ_READ_CONFIG, &image), 0);
    LogicalDriveEntry& drive = image.logicalDrives[0];
    drive.raidLevel = 5;
    drive.stripeCode = 8;
    drive.columns = 3;
    for (int c = 0; c < 3; ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, 0x100000};
      image.devices[c] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, 0x100000};
    }
    image.logicalDriveCount = 1;
    if (spare) image.devices[3] = {DEV_KIND_DISK, 0, DEV_HOTSPARE, 0, 0, 0x100000};
    ASSERT_EQ(Request(queue, REQ_WRITE_CONFIG, &image), 0);
    Request(queue, REQ_LOGOUT, nullptr);
    machine.reset();
    ResetEngine();
  }
  static int32_t Request(RequestQueue& queue, int32_t code, void* data) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.Enqueue(code, 0, StoreRequestStatus, &block);
    return block.status;
  }
  static UIW_BUTTON* Row(int channel, int target) {
    MainWindow* main = Shell().MainWindowInstance;
    auto* list = main ? dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str())) : nullptr;
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  }
  static std::string RowText(int channel, int target) {
    UIW_BUTTON* row = Row(channel, target);
    return row ? row->Text() : "(no row)";
  }
  void Control(const std::vector<std::string>& words) {
    std::string reply;
    bool reached = false;
    controlled = adapter::SendControlCommand(machineFolder, words, &reply, &reached) && reached;
    if (!controlled) std::fprintf(stderr, "control %s\n", reply.c_str());
  }

  bool controlled = false;
};

TEST_F(MainWindowRunTest, AFailedMemberIsReadByNotificationLoggedAndShown) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(false));
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  const std::string failed = "Notify message : DRIVE STATE changed in CHNL 1 TARG 1 to FAILED";
  std::string before, after, header, icon, bitmap, predicted, predictedBitmap;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow*) {
    before = RowText(0, 1);
    Control({"fail", "0", "1"});
  });
  user.Then("the failure logged", [&] { return Count(Log(), failed) == 1; }, [&] {
    MainWindow* main = Shell().MainWindowInstance;
    after = RowText(0, 1);
    bitmap = Row(0, 1)->bitmapName;
    header = dynamic_cast<UIW_BUTTON*>(main->Find("CHANNEL_0"))->bitmapName;
    icon = main->Panel()->Icon(0)->ShownBitmap();
    Control({"predict", "0", "2", "2"});
  });
  user.Then("the predictive failure shown", [&] { return RowText(0, 2).find('*') != std::string::npos; }, [&] {
    predicted = RowText(0, 2);
    predictedBitmap = Row(0, 2)->bitmapName;
  });
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(controlled);
  EXPECT_EQ(before, "(1)A1-2-Onln");
  EXPECT_EQ(after, "(1)A1-2-Fail");
  EXPECT_EQ(bitmap, "RDY_0_1");
  EXPECT_EQ(header, "chnl1_f");
  EXPECT_EQ(icon, "hdbig1");
  EXPECT_EQ(Count(Log(), failed), 1) << Log();
  EXPECT_EQ(predicted, "(2)*A1-3-Onln");
  EXPECT_EQ(predictedBitmap, "RDY_0_0_E");
}

TEST_F(MainWindowRunTest, AFailedMemberWithAHotSpareStartsOneRebuild) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(true));
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  std::string spareBefore, spareAfter;
  int ticks = 0;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow*) {
    spareBefore = RowText(0, 3);
    Control({"fail", "0", "1"});
  });
  user.Then("the rebuild logged", [&] { return Count(Log(), "REBUILD started on CHNL 1 TARG 3") >= 1; }, [&] {
    spareAfter = RowText(0, 3);
    ticks = mainTimerTicks;
  });
  // Later notifications and re-reads do not log it again.
  user.Then("ten more ticks", [&] { return mainTimerTicks >= ticks + 10; }, [] {});
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(spareBefore, "(3)HOTSP");
  EXPECT_EQ(spareAfter, "(3)-Rebuild");
  EXPECT_EQ(Count(Log(), "REBUILD started on CHNL 1 TARG 3"), 1) << Log();
}

}  // namespace
}  // namespace shelltest
