// The configuration windows over the embedded machine: the kit on a headless display with the
// compiled screen file, an adapter panel whose host is a plain window standing for the main
// window (its messages are recorded and answered from a list), and a scratch machine whose
// disks the test describes. The windows are attached as the main window attaches them; Pump
// runs the kit's queue the way the main loop does and keeps the results a window posts for the
// main window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/logs/log_file.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "platform/win32/kernel.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/logical_drive_io.h"
#include "tests/support/scratch_directory.h"

namespace cfgwintest {

constexpr uint32_t kSmallDisk = 65536;  // sectors; the adapter keeps 2048 of them for itself

inline adapter::DeviceDescription Disk(int channel, int target, uint32_t sectors = kSmallDisk) {
  adapter::DeviceDescription disk;
  disk.kind = adapter::KIND_DISK;
  disk.channel = channel;
  disk.target = target;
  disk.sectors = sectors;
  disk.identity = {"ARRAYSIM", "TESTDISK", "0001"};
  disk.image = "disks/c" + std::to_string(channel) + "t" + std::to_string(target) + ".img";
  return disk;
}

// A posted result the main window would have taken.
struct Result {
  EVENT_TYPE type;
  RAW_CODE raw;
  void* data;
};

class ConfigWindowTest : public shelltest::ShellTest {
protected:
  // A machine of one adapter (slot 3) with `devices` in the scratch folder, started, the
  // engine fresh and all access granted.
  void CreateMachine(const std::vector<adapter::DeviceDescription>& devices) {
    adapter::MachineDescription description;
    adapter::AdapterDescription card;
    card.slot = 3;
    card.devices = devices;
    description.adapters = {card};
    std::string error;
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    SetLogDirectory(scratch.path());
    Sessions().AllAccessPasswordAccepted = true;
    ASSERT_TRUE(adapter::Machine::Create(scratch.Subdirectory("machine"), description, &error)) << error;
    EmbeddedMachineOptions options;
    options.maximumRequestWaitMs = 20000;
    machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error, options);
    ASSERT_TRUE(machine) << error;
  }
  void StartMachine(const std::vector<adapter::DeviceDescription>& devices) {
    ASSERT_NO_FATAL_FAILURE(CreateMachine(devices));
    main = new UIW_WINDOW(0, 0, 100, 30);
    main->stringID = "MAIN_RAID_WINDOW";
    windows->Attach(main);
    queue = std::make_unique<RequestQueue>();
    host = std::make_unique<paneltest::RecordingHost>(main, queue.get());
    ASSERT_EQ(Run(REQ_LOGIN, nullptr), 0);
    uint8_t count[2] = {};
    ASSERT_EQ(Run(REQ_GET_CHANNEL_COUNT, count), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(count[0]);
    panel = std::make_unique<AdapterWindow>(host.get());
    panel->BuildChannelViews();
    panel->Scan(1);
    ShowLogicalDriveIcons(panel.get(), 0);
  }
  void TearDown() override {
    panel.reset();
    if (Dispatcher().LoggedIn && machine) Run(REQ_LOGOUT, nullptr);
    ResetEngineStateForTest();
    machine.reset();
    win32::SetRuntimeDirectoryForTest("");
    SetLogDirectory("");
    host.reset();
    queue.reset();
    ResetAdapterPanelState();
    shelltest::ShellTest::TearDown();
  }

  int Run(int32_t code, void* data, int32_t arg = 0) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    return RunRequestSync(&block, code, queue.get(), arg, StoreRequestStatus);
  }

  // The kit's queue run out, as the main loop runs it; the configuration windows' results are
  // kept instead of going to the main window.
  void Pump() {
    UI_EVENT event;
    for (int guard = 0; guard < 10000 && events->Get(event, Q_NO_BLOCK | Q_NO_POLL) == 0; ++guard) {
      if (IsResult(event.type)) {
        results.push_back({event.type, event.rawCode, event.data});
        continue;
      }
      windows->Event(event);
    }
    ws->PaintAll();
  }
  static bool IsResult(EVENT_TYPE type) {
    return type == EV_LD_DEFINED || type == EV_LDS_CREATED || type == EV_SAVE_WIZARD || type == EV_PREVIEW_ACCEPT ||
           type == EV_PREVIEW_CANCEL || type == EV_BATCH_START;
  }
  // Sends an event to a window as the window manager would hand it on, then runs the queue.
  void Send(UI_WINDOW_OBJECT* window, EVENT_TYPE type, RAW_CODE raw = 0, void* data = nullptr) {
    window->Event(UI_EVENT(type, raw, 0, data));
    Pump();
  }
  template <class T>
  T* Open(T* window) {
    windows->Attach(window);
    ws->PaintAll();
    Pump();
    return window;
  }

  UIW_VT_LIST* ListOf(UI_WINDOW_OBJECT* window, int channel) {
    return dynamic_cast<UIW_VT_LIST*>(window->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
  }
  UIW_BUTTON* RowOf(UI_WINDOW_OBJECT* window, int channel, int target) {
    UIW_VT_LIST* list = ListOf(window, channel);
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  }
  // A row chosen as a click chooses it: its user function, then its value posted.
  void Choose(UI_WINDOW_OBJECT* window, int channel, int target) {
    UIW_BUTTON* row = RowOf(window, channel, target);
    ASSERT_NE(row, nullptr) << "no row " << channel << "/" << target;
    row->Activate(KE_SELECT);
    Pump();
  }
  std::vector<int> MessageRows() const {
    std::vector<int> rows;
    for (auto& m : host->messages) rows.push_back(m.first);
    return rows;
  }
  std::string Log() const { return shelltest::ReadFile(scratch.PathOf("RAID.LOG")); }

  // The operating system's side of logical drive `drive`.
  scsiport::ScsiResult Scsi(uint8_t drive, std::vector<uint8_t> cdb, uint32_t dataIn, std::vector<uint8_t> dataOut = {}) {
    return xtest::ScsiToLogicalDrive(machine->Port(), drive, std::move(cdb), dataIn, std::move(dataOut));
  }
  // The blocks READ CAPACITY reports (last block + 1); 0 when it fails.
  uint64_t Capacity(uint8_t drive) {
    scsiport::ScsiResult r = Scsi(drive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    if (r.srbStatus != SRB_STATUS_SUCCESS || r.data.size() < 8) return 0;
    return static_cast<uint64_t>(be::Get32(r.data.data())) + 1;
  }
  bool Write10(uint8_t drive, uint32_t lba, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = 0x2A;
    be::Put32(&cdb[2], lba);
    be::Put16(&cdb[7], static_cast<uint16_t>(data.size() / 512));
    return Scsi(drive, cdb, 0, data).srbStatus == SRB_STATUS_SUCCESS;
  }
  std::vector<uint8_t> Read10(uint8_t drive, uint32_t lba, uint16_t blocks) {
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = 0x28;
    be::Put32(&cdb[2], lba);
    be::Put16(&cdb[7], blocks);
    scsiport::ScsiResult r = Scsi(drive, cdb, blocks * 512u);
    return r.srbStatus == SRB_STATUS_SUCCESS ? r.data : std::vector<uint8_t>{};
  }
  static std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed;
    for (auto& b : data) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>(x >> 16);
    }
    return data;
  }

  // What the main window does with a finished configuration: commit and write it, then the
  // full re-read after the write.
  void CommitAndWrite() {
    panel->CommitArrays(COMMIT_ALL);
    ASSERT_EQ(SendConfigurationRequest(panel.get(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
    panel->Reread(REREAD_FULL);
  }

  testing_support::ScratchDirectory scratch{"arraymgr-cfgwin"};
  std::unique_ptr<EmbeddedMachine> machine;
  std::unique_ptr<RequestQueue> queue;
  std::unique_ptr<paneltest::RecordingHost> host;
  std::unique_ptr<AdapterWindow> panel;
  UIW_WINDOW* main = nullptr;  // owned by the window manager
  std::vector<Result> results;
};

}  // namespace cfgwintest
