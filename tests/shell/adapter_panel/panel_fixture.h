// The adapter panel on the headless display, in front of a scripted adapter: the panel's host
// is a plain kit window standing for the main window, its request queue sends every command
// to a ScriptedAdapter that answers from a small model (devices by target, the configuration
// it holds, its rebuild rate, channel count and firmware) with failures switched per opcode.
// RAID.LOG goes to a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/adapter_config_block.h"
#include "engine/engine_state.h"
#include "engine/events/adapter_info.h"
#include "engine/logs/log_file.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_queue.h"
#include "platform/base/byte_order.h"
#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "protocol/opcodes.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "tests/support/scratch_directory.h"

namespace paneltest {

// One device of the scripted adapter.
struct ScriptedDevice {
  int peripheralType = 0;  // 0 disk, 1 tape, 3 processor, 5 CD-ROM
  std::string vendor = "ARRAYSIM";
  std::string product = "TESTDISK";
  uint32_t lastBlock = 0x400000 + 32;  // READ CAPACITY's last block: a 2 GB disk's usable size
  uint8_t predictive = 0;              // 0-3, two bits of the predictive-failure table
};

class ScriptedAdapter {
public:
  std::map<int, ScriptedDevice> devices;  // by channel*16+target
  ConfigImage config;                     // logical drives and device states it holds
  uint8_t channels = 3;
  uint8_t adapters = 1;
  uint8_t rebuildRate = 30;
  std::string firmware = "3.05";
  // Opcodes that answer this result for good, and (p1, p2) of identify requests that fail.
  std::map<uint8_t, CommandResult> failing;
  std::set<std::pair<int, int>> identifyFails;
  std::map<uint8_t, std::function<void()>> during;
  std::vector<uint8_t> sent;  // every opcode but the event poll
  std::set<std::pair<int, int>> identified;  // (channel, target) of every identify

  int Count(uint8_t opcode) const {
    int n = 0;
    for (uint8_t o : sent) n += o == opcode;
    return n;
  }
  void AddDisk(int channel, int target, ScriptedDevice device = {}) { devices[DeviceIndex(channel, target)] = device; }
  void AddDevice(int channel, int target, int peripheralType, const std::string& product) {
    ScriptedDevice d;
    d.peripheralType = peripheralType;
    d.product = product;
    devices[DeviceIndex(channel, target)] = d;
  }
  // A logical drive over `members` disks (channel, target), one span level.
  void AddLogicalDrive(uint8_t level, std::vector<std::pair<int, int>> members, uint32_t sectors = 0x100000) {
    LogicalDriveEntry& drive = config.logicalDrives[config.logicalDriveCount++];
    drive.raidLevel = level;
    drive.stripeCode = 5;
    drive.state = LD_OPTIMAL;
    drive.columns = static_cast<uint8_t>(members.size());
    for (size_t c = 0; c < members.size(); ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {static_cast<uint8_t>(members[c].first), static_cast<uint8_t>(members[c].second), 0,
                                  sectors};
      config.devices[static_cast<size_t>(DeviceIndex(members[c].first, members[c].second))].state = DEV_ONLINE;
    }
  }
  void SetState(int channel, int target, uint8_t state) {
    config.devices[static_cast<size_t>(DeviceIndex(channel, target))].state = state;
  }

  AdapterCommandSender Sender() {
    return [this](CommandWord word, int32_t p1, int32_t p2, int32_t, uint32_t* length, void* data) {
      return Answer(word.opcode(), p1, p2, length, static_cast<uint8_t*>(data));
    };
  }

private:
  CommandResult Answer(uint8_t opcode, int32_t p1, int32_t p2, uint32_t* length, uint8_t* data) {
    if (opcode == PCMD_POLL_EVENT) {
      *length = 0;
      return CMD_NO_EVENT;
    }
    sent.push_back(opcode);
    if (auto hook = during.find(opcode); hook != during.end() && hook->second) {
      auto action = hook->second;
      action();
    }
    if (auto fail = failing.find(opcode); fail != failing.end()) {
      *length = 0;
      return fail->second;
    }
    // *length comes in as the length given; the buffer holds at least the opcode's answer.
    *length = 0;
    auto give = [&](const uint8_t* bytes, uint32_t n) {
      std::memcpy(data, bytes, n);
      *length = n;
    };
    switch (opcode) {
      case PCMD_ADAPTER_COUNT:
        give(&adapters, 1);
        return CMD_OK;
      case OP_GET_REBUILD_RATE:
        give(&rebuildRate, 1);
        return CMD_OK;
      case OP_READ_CONFIG: {
        AdapterConfigBlock block;
        if (ConfigImageToAdapterBlock(config, block, channels) != ConfigStatus::kOk) return CMD_FAILED;
        AdapterConfigBytes bytes = EncodeAdapterConfigBlock(block);
        give(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return CMD_OK;
      }
      case OP_WRITE_CONFIG: {
        AdapterConfigBlock block;
        if (DecodeAdapterConfigBlock(std::span<const uint8_t>(data, kAdapterConfigBlockSize), block) != ConfigStatus::kOk)
          return CMD_FAILED;
        ConfigImage written;
        if (AdapterBlockToConfigImage(written, block, channels) != ConfigStatus::kOk) return CMD_FAILED;
        config = written;
        return CMD_OK;
      }
      case OP_ADAPTER_INQUIRY: {
        AdapterInfo info;
        info.rebuildRate = rebuildRate;
        info.channelCount = channels;
        std::memcpy(info.firmwareVersion, firmware.data(), std::min<size_t>(4, firmware.size()));
        std::memcpy(info.biosVersion, "1.41", 4);
        uint8_t bytes[ADAPTER_INFO_SIZE] = {};
        EncodeAdapterInfo(info, bytes);
        give(bytes, ADAPTER_INFO_SIZE);
        return CMD_OK;
      }
      case PCMD_IDENTIFY_DEVICE: {
        identified.insert({p1, p2});
        auto device = devices.find(DeviceIndex(p1, p2));
        if (device == devices.end() || identifyFails.count({p1, p2})) return CMD_FAILED;
        uint8_t bytes[39] = {};
        bytes[0] = static_cast<uint8_t>(device->second.peripheralType);
        bytes[2] = 2;
        std::memset(bytes + 8, ' ', 28);
        std::memcpy(bytes + 8, device->second.vendor.data(), std::min<size_t>(8, device->second.vendor.size()));
        std::memcpy(bytes + 16, device->second.product.data(), std::min<size_t>(16, device->second.product.size()));
        std::memcpy(bytes + 32, "0001", 4);
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      case OP_GET_CAPACITY_FLAG: {
        uint8_t flag = 0;
        give(&flag, 1);
        return CMD_OK;
      }
      case PCMD_READ_CAPACITY: {
        auto device = devices.find(DeviceIndex(p1, p2));
        if (device == devices.end()) return CMD_FAILED;
        uint8_t bytes[8] = {};
        be::Put32(bytes, device->second.lastBlock);
        be::Put32(bytes + 4, 512);
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      case PCMD_READ_PREDICTIVE_FAILURE: {
        uint8_t bytes[12] = {};
        for (const auto& [index, device] : devices) {
          uint32_t word = le::Get32(bytes + 4 * (index / 16));
          word |= static_cast<uint32_t>(device.predictive & 3) << (2 * (index % 16));
          le::Put32(bytes + 4 * (index / 16), word);
        }
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      default:
        return CMD_OK;
    }
  }
};

// What the panel asked of the main window.
class RecordingHost : public AdapterPanelHost {
public:
  struct ShutdownCalled {};

  RecordingHost(UIW_WINDOW* window, RequestQueue* queue) : window_(window), queue_(queue) {}

  UIW_WINDOW* Window() override { return window_; }
  RequestQueue* Queue() override { return queue_; }
  int32_t CurrentServer() override { return 0; }
  int32_t FirstChannelShown() override { return firstChannel; }
  void PanelOpened(AdapterWindow* panel) override { opened = panel; }
  void SetRebuildRate(int32_t rate) override { rebuildRate = rate; }
  void SetConfigurationModified() override { configurationModified = true; }
  int ShowMessageRows(int firstRow, int secondRow, int cancelCode) override {
    messages.push_back({firstRow, secondRow});
    if (onMessage) onMessage(firstRow);
    if (cancelCode == 0) return EV_OK;
    if (answers.empty()) return EV_OK;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void OpenWaitWindow(const char* title) override { waitTitles.push_back(title ? title : ""); ++waitOpen; }
  void CloseWaitWindow() override { --waitOpen; }
  void ShowWaitStep(const char* text) override { steps.push_back(text); }
  void BeginFullRead() override { ++fullReads; }
  void EndFullRead() override {}
  void DestroyPromptHelp() override {}
  void CreatePromptHelp() override {}
  HWND PromptHelpWindow() override { return promptHelp; }
  void SetHintShown() override { hintShown = true; }
  bool ObjectIdentificationOn() override { return identification; }
  void UpdateChannelIcons(int channel) override { channelIconCalls.push_back(channel); }
  void PlaceChannelView(int channel, int left) override {
    std::string c = std::to_string(channel);
    auto* list = new UIW_VT_LIST(left, 82, 200, 79, nullptr, 0, WOF_MINICELL);
    list->stringID = "CHANNELVT_" + c;
    auto* header = new UIW_BUTTON(left, 71, 200, "", 0, WOF_MINICELL, nullptr, EV_CHANNEL_BUTTON + channel);
    header->stringID = "CHANNEL_" + c;
    window_->Add(list);
    window_->Add(header);
    placed.push_back({channel, left});
  }
  bool WorkPending() override { return workPending; }
  RequestCallback ReconstructionQueried() override { return &RecordReconstructionQuery; }
  [[noreturn]] void Shutdown() override { throw ShutdownCalled{}; }

  static int RecordReconstructionQuery(int32_t status, int32_t, RequestBlock* block) {
    ++reconstructionQueries;
    lastQueryStatus = status;
    FreeRequestBlock(block);
    return 0;
  }
  static inline int reconstructionQueries = 0;
  static inline int32_t lastQueryStatus = 0;

  std::vector<std::pair<int, int>> messages;
  std::vector<int> answers;
  std::function<void(int)> onMessage;
  std::vector<std::string> waitTitles;
  int waitOpen = 0;
  std::vector<std::string> steps;
  int fullReads = 0;
  std::vector<int> channelIconCalls;
  std::vector<std::pair<int, int>> placed;
  AdapterWindow* opened = nullptr;
  int32_t rebuildRate = -1;
  int32_t firstChannel = 0;
  bool configurationModified = false;
  bool workPending = false;
  bool identification = false;
  bool hintShown = false;
  HWND promptHelp = nullptr;

private:
  UIW_WINDOW* window_;
  RequestQueue* queue_;
};

class PanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::WindowSystemOptions options;
    options.clock = [this] { return now; };
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 200);
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    SetLogDirectory(scratch.path());
    Dispatcher().LoggedIn = true;
    RecordingHost::reconstructionQueries = 0;
    main = new UIW_WINDOW(0, 0, 120, 30);
    main->stringID = "MAIN_RAID_WINDOW";
    rebuildButton = new UIW_BUTTON(10, 1, 10, "", 0, 0, nullptr, 20050, "rebuildrt");
    rebuildButton->stringID = "REBUILD_RATE";
    main->Add(rebuildButton);
    windows->Attach(main);
    queue = std::make_unique<RequestQueue>(adapter.Sender());
    host = std::make_unique<RecordingHost>(main, queue.get());
  }
  void TearDown() override {
    panel.reset();
    windows.reset();
    events.reset();
    display.reset();
    ws.reset();
    queue.reset();
    host.reset();
    SetLogDirectory("");
    ResetAdapterPanelState();
    ResetEngineStateForTest();
  }

  // What the main window does to open a server: the channel views for the channel count the
  // adapter reports, the scan, the icons.
  void Open(int adapters = 1) {
    Dispatcher().ChannelCount = static_cast<int8_t>(std::clamp<int>(adapter.channels, 1, 3));
    panel = std::make_unique<AdapterWindow>(host.get());
    panel->BuildChannelViews();
    panel->Scan(adapters);
    ShowLogicalDriveIcons(panel.get(), 0);
  }

  UIW_VT_LIST* List(int channel) {
    return dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
  }
  UIW_BUTTON* Row(int channel, int row) {
    UIW_VT_LIST* list = List(channel);
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(row))) : nullptr;
  }
  // The text of a row, or "(no row)".
  std::string RowText(int channel, int row) {
    UIW_BUTTON* button = Row(channel, row);
    return button ? button->Text() : "(no row)";
  }
  std::string RowBitmap(int channel, int row) {
    UIW_BUTTON* button = Row(channel, row);
    return button ? button->bitmapName : "(no row)";
  }
  std::string Log() const {
    std::ifstream in(scratch.PathOf("RAID.LOG"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testing_support::ScratchDirectory scratch{"arraymgr-panel"};
  uint64_t now = 1000;
  std::unique_ptr<win32::WindowSystem> ws;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  ScriptedAdapter adapter;
  std::unique_ptr<RequestQueue> queue;
  std::unique_ptr<RecordingHost> host;
  UIW_WINDOW* main = nullptr;  // owned by the window manager
  UIW_BUTTON* rebuildButton = nullptr;
  std::unique_ptr<AdapterWindow> panel;
};

}  // namespace paneltest
