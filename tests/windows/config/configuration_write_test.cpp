// What a configuration write leaves behind, on the embedded machine: the request runs through
// the request queue, the engine, arraydrv and the simulated firmware; a write the adapter
// takes is recorded in RAID.LOG and RAID.CON and marked in the process exit code, a refused
// one touches neither file.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/logs/log_file.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/pending_events.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "engine/sessions/session_state.h"
#include "engine/transport/execute_command.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"
#include "platform/win32/kernel.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fixed_time.h"
#include "tests/support/scratch_directory.h"
#include "tests/windows/config/config_image_builder.h"
#include "tests/windows/config/raid_con_golden.h"
#include "windows/config/configuration_text.h"
#include "windows/config/configuration_write.h"

namespace {

using namespace windows_test;

// Builds one of three equal disks on channel 0. Each target gets its own image file name, so the
// disks do not share their contents.
adapter::DeviceDescription Disk(int target) {
  adapter::DeviceDescription disk;
  disk.kind = adapter::KIND_DISK;
  disk.channel = 0;
  disk.target = target;
  disk.sectors = kOneGB;
  disk.identity = {"ARRAYSIM", "TESTDISK", "0001"};
  disk.image = "disks/c0t" + std::to_string(target) + ".img";
  return disk;
}

// SetUp brings up the simulated machine and then the engine on top of it, logs in, and reads the
// channel count and the empty configuration. Each test edits that image and writes it back through
// the queue.
class ConfigurationWriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    adapter::MachineDescription description;
    adapter::AdapterDescription card;
    card.slot = 3;
    card.devices = {Disk(0), Disk(1), Disk(2)};
    description.adapters = {card};
    std::string error;
    const std::string machineDir = dir.Subdirectory("machine");
    ASSERT_TRUE(adapter::Machine::Create(machineDir, description, &error)) << error;
    machine = StartEmbeddedMachine(machineDir, &error);
    ASSERT_TRUE(machine) << error;

    // Clears what an earlier test left in the engine's process-wide state, and so has to come
    // before the password mark, the event queue and the login below.
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest(dir.Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;
    PublishPendingEventQueue(&pending);
    program = dir.Subdirectory("program");
    SetLogDirectory(program);
    // A fixed clock, so that RAID.LOG can be compared whole, with its date.
    SetLogClock(testing_support::FixedLogTime);

    // The requests below follow the login, and each must succeed, because the tests rely on an
    // image read from this machine.
    ASSERT_EQ(Run(REQ_LOGIN, nullptr), 0);
    uint8_t channels[2] = {};
    ASSERT_EQ(Run(REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    ASSERT_EQ(Run(REQ_READ_CONFIG, &image, StoreReadConfigStatus), 0);
    ASSERT_EQ(image.logicalDriveCount, 0);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so the logout is sent only if the login got
    // through. It needs the machine, which is therefore released last.
    if (Dispatcher().LoggedIn) Run(REQ_LOGOUT, nullptr);
    ResetEngineStateForTest();
    SetLogClock(nullptr);
    SetLogDirectory("");
    win32::SetRuntimeDirectoryForTest("");
    machine.reset();
  }

  // Sends one request and gives back its status. The block lives on this stack frame, so the
  // request must be finished when Enqueue returns; one that was not would show as REQUEST_PENDING.
  // The callback stores the status, and the configuration requests bring their own.
  int32_t Run(int32_t code, void* data, RequestCallback callback = StoreRequestStatus) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.Enqueue(code, 0, callback, &block);
    return block.status;
  }

  // The edit the main window commits: a RAID 5 logical drive over the three disks.
  void AddRaid5() {
    image.logicalDriveCount = 1;
    image.logicalDrives[0] = LogicalDrive(kRaid5, 8, {{{0, 0}, {0, 1}, {0, 2}}}, kOneGB);
    // The members go online together with the new drive, so the device states agree with the drive
    // that uses them.
    for (int target = 0; target < 3; ++target) image.devices[DeviceIndex(0, target)].state = DEV_ONLINE;
  }

  std::string Read(const std::string& name) { return shelltest::ReadFile(program + "/" + name); }

  testing_support::ScratchDirectory dir{"config-write"};
  std::unique_ptr<EmbeddedMachine> machine;
  RequestQueue queue;
  PendingEventQueue pending;
  std::string program;
  ConfigImage image;
};

TEST_F(ConfigurationWriteTest, AWriteTheAdapterTookIsLoggedWithItsTextAndMarkedInTheExitCode) {
  AddRaid5();
  const int32_t status = Run(REQ_WRITE_CONFIG, &image, StoreWriteConfigStatus);
  ASSERT_EQ(status, 0);
  // Recording is a step of its own after the request, and it is handed the status so that it can
  // tell an accepted write from a refused one.
  EXPECT_EQ(RecordConfigurationWrite(status, image), 0);

  EXPECT_EQ(Read("RAID.CON"), kRaid5Text);
  const std::string stars(45, '*');
  // The whole file is the dated heading, a row of stars, the text as in RAID.CON, and another row
  // of stars.
  EXPECT_EQ(Read("RAID.LOG"), "!!!Writing Configuration File !!! - Wed Jan  3 04:05:06 2024\n" + stars + "\n" +
                                  kRaid5Text + stars + "\n");
  EXPECT_EQ(Sessions().ProcessExitCode & EXIT_CONFIG_WRITTEN, EXIT_CONFIG_WRITTEN);

  // The adapter holds what the text says.
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back, StoreReadConfigStatus), 0);
  EXPECT_EQ(ConfigurationText(back), kRaid5Text);
}

TEST_F(ConfigurationWriteTest, ARefusedWriteTouchesNeitherFileNorTheExitCode) {
  // Both files are given contents first, so the test can tell an untouched file from one that was
  // rewritten or appended to.
  shelltest::WriteFile(program + "/RAID.CON", "the last written text\n");
  shelltest::WriteFile(program + "/RAID.LOG", "earlier lines\n");
  AddRaid5();
  // A member pulled after the edit and before the write.
  std::string error;
  // Takes out target 2 on channel 0, the third member of the drive, so the firmware is asked for a
  // configuration with a disk that is gone.
  ASSERT_TRUE(adapter::MachineControl(machine->Hardware()).PullDevice(0, 0, 2, &error)) << error;

  const int32_t status = Run(REQ_WRITE_CONFIG, &image, StoreWriteConfigStatus);
  ASSERT_NE(status, 0);
  EXPECT_EQ(RecordConfigurationWrite(status, image), 1);
  EXPECT_EQ(Read("RAID.CON"), "the last written text\n");
  EXPECT_EQ(Read("RAID.LOG"), "earlier lines\n");
  EXPECT_EQ(Sessions().ProcessExitCode & EXIT_CONFIG_WRITTEN, 0u);
}

TEST_F(ConfigurationWriteTest, WhatStandsAtRaidConIsCopiedIntoTheLogOnlyWhenItWasWritten) {
  AddRaid5();
  const int32_t status = Run(REQ_WRITE_CONFIG, &image, StoreWriteConfigStatus);
  ASSERT_EQ(status, 0);
  // RAID.CON stands as a directory: it cannot be opened for writing (no window: the message
  // "Unable to print" has nowhere to show).
  std::filesystem::create_directory(program + "/RAID.CON");
  // The result follows the adapter's status and not the text file: 0, although RAID.CON could not
  // be written.
  EXPECT_EQ(RecordConfigurationWrite(status, image), 0) << "the adapter holds the configuration";
  // Only the dated heading is logged. The stars and the text are left out, because what stands at
  // RAID.CON is not the text of this write.
  EXPECT_EQ(Read("RAID.LOG"), "!!!Writing Configuration File !!! - Wed Jan  3 04:05:06 2024\n");
}

}  // namespace
