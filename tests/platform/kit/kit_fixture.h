// A kit on the headless display: window system, display, event manager and window manager made
// afresh for each test, a stepped clock, a storage of records held in memory, and helpers that
// pump events and click objects.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"

class MemoryStorage : public UI_STORAGE {
public:
  int ReadWindow(const std::string& name, UI_OBJECT_RECORD& out) override {
    std::string object = name.substr(name.rfind('~') + 1);
    auto it = windows.find(object);
    if (it == windows.end()) return 1;
    out = it->second;
    return 0;
  }
  int ReadImage(const std::string& directory, const std::string& name, UI_IMAGE& out) override {
    auto it = images.find(directory + "~" + name);
    if (it == images.end()) return 1;
    out = it->second;
    return 0;
  }
  std::map<std::string, UI_OBJECT_RECORD> windows;
  std::map<std::string, UI_IMAGE> images;
};

inline UI_OBJECT_RECORD Record(int16_t classId, const char* id, int left, int top, int right, int bottom) {
  UI_OBJECT_RECORD r;
  r.classId = classId;
  r.stringId = id;
  r.left = static_cast<int16_t>(left);
  r.top = static_cast<int16_t>(top);
  r.right = static_cast<int16_t>(right);
  r.bottom = static_cast<int16_t>(bottom);
  return r;
}

class KitTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::WindowSystemOptions options;
    options.clock = [this] { return now; };
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 50);
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    SetDefaultStorage(&storage);
  }
  void TearDown() override {
    SetDefaultStorage(nullptr);
    UI_WINDOW_OBJECT::SetUserTable(nullptr);
    windows.reset();
    events.reset();
    display.reset();
    ws.reset();
  }

  // Hands every waiting event to the window manager; returns the answers, oldest first.
  std::vector<EVENT_TYPE> Pump() {
    std::vector<EVENT_TYPE> answers;
    UI_EVENT event;
    for (int guard = 0; guard < 1000 && events->Get(event, Q_NO_BLOCK) == 0; ++guard)
      answers.push_back(windows->Event(event));
    return answers;
  }
  // The events waiting, taken off the queue without being handed on.
  std::vector<UI_EVENT> Drain() {
    std::vector<UI_EVENT> out;
    UI_EVENT event;
    while (events->Get(event, Q_NO_BLOCK) == 0) out.push_back(event);
    return out;
  }
  // Hands the kit's own events to the window manager and takes the program's codes off the
  // queue instead: what buttons and items posted, oldest first.
  std::vector<EVENT_TYPE> PumpPosted() {
    std::vector<EVENT_TYPE> posted;
    UI_EVENT event;
    for (int guard = 0; guard < 1000 && events->Get(event, Q_NO_BLOCK) == 0; ++guard) {
      if (event.type >= E_PROGRAM_FIRST) posted.push_back(event.type);
      else windows->Event(event);
    }
    return posted;
  }
  void Click(UI_WINDOW_OBJECT* object, int button = 1) {
    ASSERT_NE(object->hwnd, nullptr);
    RECT r;
    GetWindowRect(object->hwnd, &r);
    ws->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, button);
  }

  uint64_t now = 1000;
  std::unique_ptr<win32::WindowSystem> ws;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  MemoryStorage storage;
};
