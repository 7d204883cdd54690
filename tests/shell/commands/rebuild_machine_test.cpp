// The whole program over the embedded machine: a RAID 5 written through arraydrv, a member
// failed from the machine's control socket while the program runs, and its rebuild started
// from the main window and followed in the REBUILD monitor to its end. The data reads back
// unchanged afterwards.
#include <unistd.h>

#include "engine/requests/completion_callbacks.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/scsi_device.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "tests/shell/startup/startup_fixture.h"
#include "windows/progress/progress_state.h"
#include "windows/progress/progress_window.h"

namespace shelltest {
namespace {

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// 262144 sectors of 512 bytes, 128 MB for each member.
constexpr uint32_t kMemberSectors = 0x40000;
// 32768 bytes in all. Written from block 1000 they end at block 1063 and so cross the 64K boundary
// at block 1024.
constexpr uint32_t kWrittenBlocks = 64;

// The seed is fixed, so each call with the same size gives the same bytes and a test can compare
// with a fresh call instead of keeping a copy.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 0x12345678;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    // The byte is taken from bits 16 to 23, because the lowest bits of such a generator repeat
    // after a few steps. The unsigned product simply wraps.
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

// Each test works on one machine folder in turns: WriteRaid5WithData prepares the array and lets
// its machine go, then Run() plays the whole program with the steps queued beforehand, and the
// folder may be opened again after that. ResetEngine stands between the turns, so no state of one
// is carried into the next.
class RebuildMachineTest : public StartupTest {
protected:
  // The progress state is global, so it is cleared on both sides of a test; in TearDown this comes
  // before the base class takes its own parts down.
  void SetUp() override {
    StartupTest::SetUp();
    ResetProgressState();
  }
  void TearDown() override {
    ResetProgressState();
    StartupTest::TearDown();
  }
  // Sends one READ(10) or WRITE(10) to path 0, target 0, where the logical drive answers. For a
  // write, data has to hold blocks * 512 bytes; for a read it is ignored and the result comes back
  // in the returned data.
  static scsiport::ScsiResult Transfer(EmbeddedMachine& machine, bool write, uint32_t lba, std::vector<uint8_t> data,
                                       uint32_t blocks) {
    scsiport::ScsiRequest r;
    r.pathId = 0;
    r.targetId = 0;
    r.cdb.assign(10, 0);
    r.cdb[0] = write ? 0x2A : 0x28;
    // SCSI wants these fields with the high byte first: block 1000 becomes 00 00 03 E8 in bytes 2
    // to 5, and 64 blocks become 00 40 in bytes 7 and 8. The count has 16 bits, so 65535 blocks is
    // the limit.
    be::Put32(&r.cdb[2], lba);
    be::Put16(&r.cdb[7], static_cast<uint16_t>(blocks));
    if (write) {
      r.srbFlags = SRB_FLAGS_DATA_OUT;
      r.data = std::move(data);
    } else {
      r.srbFlags = SRB_FLAGS_DATA_IN;
      r.data.assign(blocks * 512u, 0);
    }
    return machine.Port().Execute(0, r);
  }
  // The block lives on this stack frame, so the request has to be finished when Enqueue returns.
  // The status is preset so that one which never completed comes back as REQUEST_PENDING and not
  // as a stray value.
  static int32_t Request(RequestQueue& queue, int32_t code, void* data) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.Enqueue(code, 0, StoreRequestStatus, &block);
    return block.status;
  }
  // A RAID 5 over channel 0 targets 0-2, data written on it through arraydrv, and the
  // machine's clock sped up so that a rebuild takes a few seconds.
  void WriteRaid5WithData() {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    // An ASSERT here leaves only this function, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(machine) << error;
    Sessions().AllAccessPasswordAccepted = true;
    RequestQueue queue;
    ASSERT_EQ(Request(queue, REQ_LOGIN, nullptr), 0);
    uint8_t channels[2] = {};
    ASSERT_EQ(Request(queue, REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    ConfigImage image;
    // The configuration is read, changed and written back whole, so whatever isn't set below keeps
    // the value the adapter gave.
    ASSERT_EQ(Request(queue, REQ_READ_CONFIG, &image), 0);
    LogicalDriveEntry& drive = image.logicalDrives[0];
    drive.raidLevel = 5;
    drive.stripeCode = 8;
    drive.columns = 3;
    // Three columns of one drive each. The number c serves as column, as target and as index into
    // devices; that fits only because the members sit on channel 0 from target 0 up.
    for (int c = 0; c < 3; ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, kMemberSectors};
      image.devices[c] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, kMemberSectors};
    }
    image.logicalDriveCount = 1;
    ASSERT_EQ(Request(queue, REQ_WRITE_CONFIG, &image), 0);
    // The data can go out only after REQ_WRITE_CONFIG, since the logical drive doesn't exist
    // before it.
    ASSERT_EQ(Transfer(*machine, true, 1000, Pattern(kWrittenBlocks * 512), kWrittenBlocks).srbStatus,
              SRB_STATUS_SUCCESS);
    adapter::MachineControl control(machine->Hardware());
    ASSERT_TRUE(control.SetTimeFactor(10, &error)) << error;
    // The logout still needs the running machine. After it the machine is let go, so that the next
    // user of the folder can start its own.
    Request(queue, REQ_LOGOUT, nullptr);
    machine.reset();
    ResetEngine();
  }
  // Starts its own machine, so it is called only while the program isn't running. A machine that
  // won't start and a failed read both give an empty vector, which can't equal the written
  // pattern.
  std::vector<uint8_t> ReadBack() {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    if (!machine) return {};
    scsiport::ScsiResult r = Transfer(*machine, false, 1000, {}, kWrittenBlocks);
    return r.srbStatus == SRB_STATUS_SUCCESS ? r.data : std::vector<uint8_t>{};
  }
  // The target is the row's position in its channel's list. Any missing link gives null, so the
  // scripted conditions can ask before the main window is there.
  static UIW_BUTTON* Row(int channel, int target) {
    MainWindow* main = Shell().MainWindowInstance;
    auto* list = main ? dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str())) : nullptr;
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  }
  static std::string RowText(int channel, int target) {
    UIW_BUTTON* row = Row(channel, target);
    return row ? row->Text() : "(no row)";
  }
  // A missing window or item counts as not enabled.
  static bool MenuEnabled(const char* name) {
    UI_WINDOW_OBJECT* item = Shell().MainWindowInstance ? Shell().MainWindowInstance->Find(name) : nullptr;
    return item && !(item->woFlags & WOF_NON_SELECTABLE);
  }
  // Each call overwrites controlled, so it tells about the last command only; a test that needs
  // the result of one command copies it at once.
  void Control(const std::vector<std::string>& words) {
    std::string reply;
    bool reached = false;
    controlled = adapter::SendControlCommand(machineFolder, words, &reply, &reached) && reached;
    if (!controlled) std::fprintf(stderr, "control %s\n", reply.c_str());
  }
  // A condition that lets the machine's clock run a little in real time while the program's
  // clock is stepped, so that the rebuild moves between two ticks.
  static bool Slowly(bool condition) {
    // Only a condition that doesn't hold yet costs the 2 ms; its value is passed on unchanged.
    if (!condition) usleep(2000);
    return condition;
  }

  bool controlled = false;
};

TEST_F(RebuildMachineTest, AFailedMemberIsRebuiltAndFollowedToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5WithData());
  // Read before the program runs, to show that the data was good to begin with; the same bytes are
  // compared again after the rebuild.
  const std::vector<uint8_t> written = ReadBack();
  ASSERT_EQ(written, Pattern(kWrittenBlocks * 512));
  ResetEngine();
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");

  // The steps run inside Run(), and the main window is closed when it returns, so they copy what
  // they see into these locals to be checked afterwards.
  std::string failedRow, frameTitle, childTitle, rebuildingRow;
  // Both start with the value that fails the check, so a step that never ran can't pass.
  bool menuDuringRebuild = false, menuAfter = true;
  std::vector<int32_t> values;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow*) { Control({"fail", "0", "1"}); });
  user.Then("the row failed", [] { return RowText(0, 1) == "(1)A1-2-Fail"; }, [&] {
    failedRow = RowText(0, 1);
    // The disk menu's "&Rebuild" puts the command at the tail.
    EventManager::Current()->Put(UI_EVENT(EV_REBUILD, 0, 1));
  });
  user.Then("the rebuild monitor", [] { return MonitorSlot(MonitorKind::Rebuild) != nullptr; }, [&] {
    MdiMonitorWindow* frame = MonitorSlot(MonitorKind::Rebuild);
    frameTitle = frame->Text();
    if (auto* child = dynamic_cast<ProgressWindow*>(frame->Find("PD_PROG_1"))) childTitle = child->Text();
    menuDuringRebuild = MenuEnabled("REBUILD_WIN");
    rebuildingRow = RowText(0, 1);
  });
  user.Then("the rebuild to its end", [&] {
    // Asked again and again while waiting, the condition also records the bar, but only when it
    // changes: 0, 0, 3, 3, 7 would be kept as 0, 3, 7. Two entries are therefore enough to show
    // that it moved.
    if (MdiMonitorWindow* frame = MonitorSlot(MonitorKind::Rebuild))
      if (auto* child = dynamic_cast<ProgressWindow*>(frame->Find("PD_PROG_1")))
        if (values.empty() || values.back() != child->value) values.push_back(child->value);
    return Slowly(Count(Log(), "Rebuild completed on CHNL 1 TARG 1 ") == 1);
  }, [&] { menuAfter = MenuEnabled("REBUILD_WIN"); });
  // Waited for on its own, since the row may change later than the log line appears.
  user.Then("the member online again", [] { return Slowly(RowText(0, 1) == "(1)A1-2-Onln"); }, [] {});
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(controlled);
  EXPECT_EQ(failedRow, "(1)A1-2-Fail");
  EXPECT_EQ(frameTitle, "REBUILD");
  EXPECT_EQ(childTitle, "CHNL - 1, TRGT - 1");
  EXPECT_TRUE(menuDuringRebuild);
  EXPECT_FALSE(menuAfter);
  EXPECT_EQ(rebuildingRow, "(1)A1-2-Rebuild");
  EXPECT_GE(values.size(), 2u) << "the bar moved";
  const std::string log = Log();
  // The two spaces and the full stop belong to the logged text; the line for the end has one space
  // and ends in another.
  const size_t started = log.find("Rebuild Started on  CHNL 1 TARG 1.");
  const size_t completed = log.find("Rebuild completed on CHNL 1 TARG 1 ");
  ASSERT_NE(started, std::string::npos) << log;
  ASSERT_NE(completed, std::string::npos) << log;
  EXPECT_LT(started, completed);
  EXPECT_EQ(Count(log, "Error on Rebuilding"), 0) << log;
  ResetEngine();
  EXPECT_EQ(ReadBack(), written) << "the data reads back unchanged";
}

TEST_F(RebuildMachineTest, ADiskPulledMidRebuildEndsItInError) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5WithData());
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  bool pulled = false;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow*) { Control({"fail", "0", "1"}); });
  user.Then("the row failed", [] { return RowText(0, 1) == "(1)A1-2-Fail"; },
            [] { EventManager::Current()->Put(UI_EVENT(EV_REBUILD, 0, 1)); });
  user.Then("the rebuild monitor", [] { return MonitorSlot(MonitorKind::Rebuild) != nullptr; }, [&] {
    // Target 1 is pulled as soon as the monitor is up, so the rebuild is still under way when its
    // disk goes.
    Control({"pull", "0", "1"});
    pulled = controlled;
  });
  // The message has to be answered before the monitor can be expected to close.
  PressOkOn("!!! Error on Rebuilding device !!!");
  user.Then("the monitor gone", [] { return Slowly(MonitorSlot(MonitorKind::Rebuild) == nullptr); }, [] {});
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(pulled);
  const std::string log = Log();
  // Exactly one line: the error ends the rebuild and isn't logged again on later ticks.
  EXPECT_EQ(Count(log, "Error on Rebuilding CHNL 1 TARG 1 "), 1) << log;
  EXPECT_EQ(Count(log, "Rebuild completed"), 0) << log;
}

// Initialize, then check consistency, followed in their monitors and the status lines; with a
// member's parity block spoilt between two runs, the check cures it.
TEST_F(RebuildMachineTest, InitializeAndCheckConsistencyOnTheMachine) {
  ASSERT_NO_FATAL_FAILURE(WriteRaid5WithData());
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  // Gives "(none)" when the main window or the field isn't there, so a wait for '%' just goes on.
  auto prompt = [](const char* name) {
    UI_WINDOW_OBJECT* p = Shell().MainWindowInstance ? Shell().MainWindowInstance->Find(name) : nullptr;
    return std::string(p ? p->Text() : "(none)");
  };
  std::string status1, value1, frame1, status2;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([](MainWindow*) { EventManager::Current()->Put(UI_EVENT(EV_LD_INITIALIZE, 0, 1)); });
  user.Then("the initialize monitor", [] { return MonitorSlot(MonitorKind::Initialize) != nullptr; }, [&] {
    status1 = prompt("LSTATUS1");
    frame1 = MonitorSlot(MonitorKind::Initialize)->Text();
  });
  user.Then("a value shown", [&] { return Slowly(prompt("LDISP_0").find('%') != std::string::npos); },
            [&] { value1 = prompt("LDISP_0"); });
  // "Initilized" is spelt as the program logs it; the wait would never end with another spelling.
  // The check is started only now, when the initialization is over.
  user.Then("initialized", [&] { return Slowly(Count(Log(), "Initilized successfully Logical Drive 1") == 1); },
            [] { EventManager::Current()->Put(UI_EVENT(EV_LD_CHECK_CONSISTENCY, 0)); });
  user.Then("the check monitor", [] { return MonitorSlot(MonitorKind::CheckConsistency) != nullptr; },
            [&] { status2 = prompt("LSTATUS2"); });
  user.Then("checked", [&] { return Slowly(Count(Log(), "Check Consistency Finished on Logical Drive 1") == 1); },
            [] {});
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(status1, "Initialize:");
  EXPECT_EQ(frame1, "INITIALIZE");
  EXPECT_EQ(value1.back(), '%');
  EXPECT_EQ(status2, "Chk Consistency:");
  EXPECT_EQ(Count(Log(), "INITIALIZATION started on Logical Drive 1"), 1) << Log();
  EXPECT_EQ(Count(Log(), "Check Consistency Started on Logical Drive 1"), 1) << Log();

  // A block of the third member spoilt while the program is not running.
  ResetEngine();
  {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    ASSERT_TRUE(machine) << error;
    // Channel 0, target 2. The block is written on the disk itself and not through the array, so
    // the other members aren't brought into line and the check finds a mismatch. The braces let
    // the machine go before the program starts again.
    auto* disk = dynamic_cast<adapter::Disk*>(machine->Hardware().Adapter(0).firmware().Device(0, 2));
    ASSERT_NE(disk, nullptr);
    std::vector<uint8_t> junk(512, 0xA5);
    ASSERT_TRUE(disk->WriteBlocks(4096, 1, junk.data()));
  }
  ResetEngine();
  // The first run used up its steps, so the second gets a fresh script on the same clock.
  user = ScriptedUser(&now);
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([](MainWindow*) { EventManager::Current()->Put(UI_EVENT(EV_LD_CHECK_CONSISTENCY, 0)); });
  // The texts of all three endings are added up, so the wait doesn't depend on which one the check
  // takes; the one that is wanted is asserted after the run.
  user.Then("the check's end", [&] {
    const std::string log = Log();
    return Slowly(Count(log, "Inconsistencies cured") + Count(log, "Check Consistency Finished") +
                      Count(log, "Check Consistency Failed") >= 2);
  }, [] {});
  PressOkOn("Some inconsistencies cured");
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Count(Log(), "Inconsistencies cured on Logical Drive 1"), 1) << Log();
}

}  // namespace
}  // namespace shelltest
