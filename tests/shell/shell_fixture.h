// The shell's windows on the headless display: a window system with a clock the test steps,
// the kit over the compiled screen file, and a scripted user who acts whenever the event loop
// would wait: each step waits for its condition (a window in front, a text shown), then acts
// with injected clicks and keys. A loop that waits with nothing left to do moves the clock on;
// one that waits too long without a step taking place ends the test process, so nothing hangs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"
#include "platform/win32/winmm.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/screen_file/kit_storage.h"
#include "shell/shell_state.h"
#include "tests/shell/program_screens.h"

namespace shelltest {

// A directory of its own for one test, removed with everything in it.
class ScratchDirectory {
public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "arraymgr-shell-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~ScratchDirectory() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DescribeFront();

// The user of the scripted runs. Steps run in order; a step acts once its condition holds.
class ScriptedUser {
public:
  explicit ScriptedUser(uint64_t* clock) : clock_(clock) {}

  void Then(std::string what, std::function<bool()> when, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(when), std::move(act)});
  }
  bool Done() const { return next_ == steps_.size(); }
  // Called whenever the event loop would wait.
  void Idle() {
    if (next_ < steps_.size() && steps_[next_].when()) {
      Step& step = steps_[next_++];
      idles_ = 0;
      step.act();
      return;
    }
    *clock_ += 100;  // nothing to do yet: time passes (timers fire)
    if (++idles_ > kPatience) {
      std::fprintf(stderr, "scripted user: gave up waiting for \"%s\"; in front: %s\n",
                   next_ < steps_.size() ? steps_[next_].what.c_str() : "the end of the run", DescribeFront().c_str());
      std::fflush(stderr);
      std::_Exit(99);
    }
  }
  // Idles without a step before the run is given up: 20 minutes of the stepped clock.
  static constexpr int kPatience = 12000;

private:
  struct Step {
    std::string what;
    std::function<bool()> when;
    std::function<void()> act;
  };
  uint64_t* clock_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int idles_ = 0;
};

// The window system's messages, with the user acting where the loop would wait. `seen` hears
// every look for a message: the message taken, or null when none waited.
class ScriptedSource : public MessageSource {
public:
  ScriptedSource(ScriptedUser* user, std::function<void(const MSG*)> seen = nullptr)
      : inner_(CreateWindowSystemSource()), user_(user), seen_(std::move(seen)) {}
  bool Peek(MSG& message) override {
    bool got = inner_->Peek(message);
    if (seen_) seen_(got ? &message : nullptr);
    return got;
  }
  void Wait(int) override { user_->Idle(); }
  void Dispatch(const MSG& message) override { inner_->Dispatch(message); }

private:
  std::unique_ptr<MessageSource> inner_;
  ScriptedUser* user_;
  std::function<void(const MSG*)> seen_;
};

// ---- What a user does and sees ----

inline void ClickAt(UI_WINDOW_OBJECT* object) {
  if (!object || !object->hwnd) {
    ADD_FAILURE() << "nothing to click: " << (object ? object->stringID : std::string("(none)"));
    return;
  }
  RECT r;
  GetWindowRect(object->hwnd, &r);
  win32::WindowSystem::Current()->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
inline void TypeText(const std::string& text) { win32::WindowSystem::Current()->InjectText(text); }
inline UI_WINDOW_OBJECT* Front() {
  WindowManager* windows = WindowManager::Current();
  return windows ? windows->First() : nullptr;
}
inline bool FrontIs(const char* stringId) {
  UI_WINDOW_OBJECT* front = Front();
  return front && front->stringID == stringId;
}
// The first button of the window whose text is `text`.
inline UIW_BUTTON* ButtonWithText(UI_WINDOW_OBJECT* window, const std::string& text) {
  auto* children = window ? static_cast<ObjectList*>(window->QueryInfo(INFO_CHILD_LIST, nullptr)) : nullptr;
  for (ListElement* e = children ? children->First() : nullptr; e; e = e->Next())
    if (auto* b = dynamic_cast<UIW_BUTTON*>(static_cast<UI_WINDOW_OBJECT*>(e)); b && b->text == text) return b;
  return nullptr;
}
// The texts of the window's prompts, in order.
inline std::vector<std::string> PromptTexts(UI_WINDOW_OBJECT* window) {
  std::vector<std::string> texts;
  auto* children = window ? static_cast<ObjectList*>(window->QueryInfo(INFO_CHILD_LIST, nullptr)) : nullptr;
  for (ListElement* e = children ? children->First() : nullptr; e; e = e->Next())
    if (auto* p = dynamic_cast<UIW_PROMPT*>(static_cast<UI_WINDOW_OBJECT*>(e))) texts.push_back(p->text);
  return texts;
}
inline std::string DescribeFront() {
  UI_WINDOW_OBJECT* front = Front();
  if (!front) return "no window";
  std::string out = "\"" + front->stringID + "\" \"" + front->Text() + "\"";
  for (const std::string& text : PromptTexts(front)) out += " | " + text;
  return out;
}

// A message window of the dialog layer in front showing `text` as one of its lines.
inline bool MessageShown(const std::string& text) {
  for (const std::string& line : PromptTexts(Front()))
    if (line == text) return true;
  return false;
}

// The kit over the compiled screen file on a headless window system of its own.
class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::WindowSystemOptions options;
    options.clock = [this] { return now; };
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
    win32::SetMessageBoxPresenter([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
      return boxAnswer;
    });
    win32::SetSoundRecorder([this](const char* name, UINT) { sounds.push_back(name ? name : "(null)"); });
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 200, std::make_unique<ScriptedSource>(&user));
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    std::string error;
    ASSERT_TRUE(screens.Open(&error)) << error;
  }
  void TearDown() override {
    screens.Close();
    windows.reset();
    events.reset();
    display.reset();
    win32::SetSoundRecorder(nullptr);
    win32::SetMessageBoxPresenter(nullptr);
    ws.reset();
  }

  uint64_t now = 1000;
  ScriptedUser user{&now};
  std::vector<std::string> boxes;
  int boxAnswer = IDOK;
  std::vector<std::string> sounds;
  std::unique_ptr<win32::WindowSystem> ws;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  ProgramScreens screens;
};

}  // namespace shelltest
