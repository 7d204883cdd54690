// The whole program over the embedded machine with a RAID 5 on channel 0: a member failed or
// predicted to fail from the machine's control socket reaches the views through the poll,
// the main loop's notification and the adapter panel's re-read ("READING BY NOTIFICATION"),
// with the timer's ticks stepped by the scripted user.
#include "platform/adapter/control.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/wait_window.h"
#include "shell/graphics/logical_drive_button.h"
#include "tests/shell/main_window/raid5_machine_fixture.h"

namespace shelltest {
namespace {

class MainWindowRunTest : public Raid5MachineTest {
protected:
  // The machine gets a RAID 5 over channel 0 targets 0-2 (and a hot spare at target 3), as a
  // previous run of the program would have written it.
  void WriteRaid5(bool spare) {
    Raid5MachineTest::WriteRaid5(0x100000, [spare](ConfigImage& image) {
      if (spare) image.devices[3] = {DEV_KIND_DISK, 0, DEV_HOTSPARE, 0, 0, 0x100000};
    });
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

// A ready disk outside every logical drive that fails is shown and logged as a member is.
TEST_F(MainWindowRunTest, AFailedDiskOutsideEveryDriveIsReadByNotificationLoggedAndShown) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(false));
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  const std::string failed = "Notify message : DRIVE STATE changed in CHNL 1 TARG 3 to FAILED";
  std::string before, after;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow*) {
    before = RowText(0, 3);
    Control({"fail", "0", "3"});
  });
  user.Then("the failure logged", [&] { return Count(Log(), failed) == 1; }, [&] { after = RowText(0, 3); });
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(controlled);
  EXPECT_EQ(before, "(3)READY");
  EXPECT_EQ(after, "(3)-Fail");
  EXPECT_EQ(Count(Log(), failed), 1) << Log();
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
