// A modem line on the headless display against a scripted modem peer: the real window system
// (real clock), the kit with the compiled screen file, a pty mapped to COM1, and a loop that
// runs the kit's events as the main loop does, handing each WM_COMMNOTIFY to the line.
#pragma once

#include <gtest/gtest.h>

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
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "shell/screen_file/kit_storage.h"
#include "tests/support/pty_peer.h"
#include "tests/support/serial_ports.h"

namespace remotetest {

inline constexpr const char* kAnswer = "4711230815";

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
    line.reset();
    windows.reset();
    events.reset();
    display.reset();
    SetDefaultStorage(nullptr);
    ws.reset();
    win32::SetMessageBoxPresenter(nullptr);
  }

  // The line, on COM1, notifying its connect window.
  void OpenLine(const std::string& serverFileDirectory = "") {
    ModemLineOptions options;
    options.handshakeAnswer = kAnswer;
    options.serverFileDirectory = serverFileDirectory.empty() ? ports.dir() : serverFileDirectory;
    options.queue = queue.get();
    line = std::make_unique<ModemLine>(options);
    int port = OpenComm("COM1", CommSettings{});
    ASSERT_EQ(port, 0);
    line->UsePort(port);
    ASSERT_NE(line->connectWindow(), nullptr);
    line->SetOwner(line->connectWindow()->hwnd, nullptr);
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
  int notifications = 0;
  bool exitSeen = false;
};

}  // namespace remotetest
