// A modem line on the headless display against a scripted modem peer: the real window system
// (real clock), the kit with the compiled screen file, a pty mapped to COM1, and loops that
// run the kit's events as the main loop does: one handing each WM_COMMNOTIFY straight to the
// line's reading, one playing the main window's part (the connect request, the line's poll,
// the server list). The line's own waits run on a clock twenty times as fast as the real one.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/serial/serial_port.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"
#include "remote/connect_request.h"
#include "remote/modem_line.h"
#include "remote/remote_connect.h"
#include "remote/remote_state.h"
#include "shell/screen_file/kit_storage.h"
#include "tests/support/pty_peer.h"
#include "tests/support/serial_ports.h"

namespace remotetest {

// The handshake of the tests (the program has none of its own).
inline constexpr const char* kBanner = "Keystage-RMT";
inline constexpr const char* kAnswer = "4711230815";
// The main window's codes the loops play.
inline constexpr EVENT_TYPE kConnectRemote = 19025;
inline constexpr EVENT_TYPE kRemoteServerList = 19010;

// Real time, sped up: a second of the line's clock is 50 ms, and its sleeps really sleep.
class FastClock final : public LineClock {
public:
  static constexpr int64_t kSpeed = 20;
  int64_t NowMs() override { return ptytest::NowMs() * kSpeed; }
  void SleepMs(int64_t ms) override {
    ++sleeps;
    usleep(static_cast<useconds_t>((ms + kSpeed - 1) / kSpeed * 1000));
  }
  int sleeps = 0;
};

// The main window as the line sees it.
struct StatusWindow : LineStatusWindow {
  bool PerformanceMonitorOn() const override { return false; }
  void QueueStatisticsSample() override {}
  void ShowModemActivity(const char* name) override { bitmaps.emplace_back(name); }
  int Count(const char* name) const { return static_cast<int>(std::count(bitmaps.begin(), bitmaps.end(), name)); }
  std::vector<std::string> bitmaps;
};

// The entry of the tests: COM1 at 9600 8N1, a Hayes modem.
inline NetNameRecord TestEntry() {
  NetNameRecord r;
  r.name = "Server_A";
  r.phoneNumber = "5551234";
  r.baudRate = 9600;
  r.dataBits = 8;
  r.connector = 1;
  r.dialPrefix = "ATDT";
  r.dialSuffix = "\r";
  r.hangupPrefix = "+++";
  r.hangupSuffix = "ATH0\r";
  r.initialize = "ATZ\r";
  return r;
}

struct ShownBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

class ModemLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(ports.Map("COM1", pty.slavePath()));
    ResetEngineStateForTest();
    ResetRemoteStateForTest();
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay());
    win32::SetMessageBoxPresenter([this](HWND owner, const char* text, const char* caption, UINT type) {
      boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
      return IDOK;
    });
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 200);
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    ASSERT_EQ(file.Open(ARRAYMGR_SCREEN_FILE), ScreenStatus::OK) << file.LastError();
    storage = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(storage.get());
    queue = std::make_unique<RequestQueue>([](CommandWord, int32_t, int32_t, int32_t, uint32_t*, void*) {
      ADD_FAILURE() << "a command went to the adapter";
      return CMD_OK;
    });
  }
  void TearDown() override {
    ActiveModemLine = nullptr;
    line.reset();
    windows.reset();
    events.reset();
    display.reset();
    SetDefaultStorage(nullptr);
    ws.reset();
    win32::SetMessageBoxPresenter(nullptr);
  }

  ModemLineOptions Options(const std::string& serverFileDirectory = "") {
    ModemLineOptions options;
    options.handshake = HandshakeSettings{kBanner, kAnswer};
    options.serverFileDirectory = serverFileDirectory.empty() ? ports.dir() : serverFileDirectory;
    options.queue = queue.get();
    options.clock = &clock;
    return options;
  }

  // The line to the test entry on COM1 (its dial goes to the peer), notifying its connect
  // window.
  void OpenLine(const std::string& serverFileDirectory = "") {
    int result = -1;
    line = std::make_unique<ModemLine>(TestEntry(), result, Options(serverFileDirectory));
    ASSERT_GE(result, 0);
    ASSERT_EQ(line->PortHandle(), 0);
    ASSERT_NE(line->connectWindow(), nullptr);
    line->SetOwner(line->connectWindow()->hwnd, nullptr);
  }

  // A plain native window standing in for the main window's.
  HWND MainHandle() {
    if (mainHandle == nullptr) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "MainStandIn";
      RegisterClassA(&wc);
      mainHandle =
          CreateWindowExA(0, "MainStandIn", "main", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    }
    return mainHandle;
  }

  // Runs the kit's events as the main window does until `done` holds or `boundMs` passes:
  // a connect request makes the line, each WM_COMMNOTIFY polls it, and the server list is
  // noted when the line asks for it.
  bool RunMainLoop(const std::function<bool()>& done, int boundMs, const ModemLineOptions& options) {
    int64_t deadline = ptytest::NowMs() + boundMs;
    UINT_PTR tick = SetTimer(nullptr, 0, 20, nullptr);
    bool met = false;
    while (!(met = done()) && ptytest::NowMs() < deadline) {
      UI_EVENT event;
      if (events->Get(event, Q_WAIT) != 0) break;
      if (event.type == KE_EXIT) {
        exitSeen = true;
      } else if (event.type == kConnectRemote) {
        std::unique_ptr<ConnectRequest> request(static_cast<ConnectRequest*>(event.data));
        if (event.rawCode != 0 && request->entry) {
          ModemLine* made = ConnectModemLine(*request->entry, line.get(), MainHandle(), &status, options);
          if (made != nullptr) line.reset(made);
        }
      } else if (event.type == E_MSWINDOWS && event.message.message == WM_COMMNOTIFY) {
        ++notifications;
        if (line && PollNotifiedLine(*line, *windows)) events->Put(UI_EVENT(kRemoteServerList), Q_END);
      } else if (event.type == kRemoteServerList) {
        ++serverListsOffered;
      } else if (!(event.type == E_MSWINDOWS && event.message.message == WM_TIMER)) {
        windows->Event(event);
      }
    }
    KillTimer(nullptr, tick);
    return met;
  }

  // Runs the kit's events until `done` holds, KE_EXIT arrives or `boundMs` passes; each
  // WM_COMMNOTIFY receives and parses, and `afterParse` sees the parse's result.
  bool RunUntil(const std::function<bool()>& done, int boundMs) {
    int64_t deadline = ptytest::NowMs() + boundMs;
    UINT_PTR tick = SetTimer(nullptr, 0, 20, nullptr);
    bool met = false;
    while (!(met = done()) && ptytest::NowMs() < deadline) {
      UI_EVENT event;
      if (events->Get(event, Q_WAIT) != 0) break;
      if (event.type == KE_EXIT) {
        exitSeen = true;
        continue;
      }
      if (event.type == E_MSWINDOWS && event.message.message == WM_COMMNOTIFY) {
        ++notifications;
        int received = line->Receive();
        if (received > 0) {
          int result = line->ParseReceived();
          if (afterParse) afterParse(result);
        }
        continue;
      }
      if (event.type == E_MSWINDOWS && event.message.message == WM_TIMER) continue;
      windows->Event(event);
    }
    KillTimer(nullptr, tick);
    return met;
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    UIW_VT_LIST* list = line && line->connectWindow() ? line->connectWindow()->List() : nullptr;
    for (size_t i = 0; list && i < list->ItemCount(); ++i) rows.emplace_back(list->Item(i)->Text());
    return rows;
  }

  static std::string Frame(int32_t slot, int32_t status, const std::string& payload) {
    std::vector<uint8_t> f = EncodeReplyFrame(slot, status, payload);
    return std::string(f.begin(), f.end());
  }

  ptytest::ScratchPorts ports;
  ptytest::PtyPair pty;
  std::unique_ptr<win32::WindowSystem> ws;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  ScreenFile file;
  std::unique_ptr<ScreenFileStorage> storage;
  std::unique_ptr<RequestQueue> queue;
  std::unique_ptr<ModemLine> line;
  std::vector<ShownBox> boxes;
  std::function<void(int)> afterParse;
  FastClock clock;
  StatusWindow status;
  HWND mainHandle = nullptr;
  int notifications = 0;
  int serverListsOffered = 0;
  bool exitSeen = false;
};

}  // namespace remotetest
