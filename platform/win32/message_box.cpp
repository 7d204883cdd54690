/*
 * Sends a message box to a replaceable presenter, or to standard error when none is installed.
 * MessageBoxA copies the presenter under the lock but calls it after the lock is released, so a
 * presenter may open another box or install a different presenter without deadlocking.
 */
#include "platform/win32/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& PresenterLock() {
  // Allocated once and not destroyed, so a box raised during static destruction still finds its
  // lock.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
win32::MessageBoxPresenter& Presenter() {
  static auto* presenter = new win32::MessageBoxPresenter;
  return *presenter;
}
std::atomic<int> defaultAnswer{IDOK};

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  win32::MessageBoxPresenter presenter;
  {
    std::lock_guard<std::mutex> hold(PresenterLock());
    presenter = Presenter();
  }
  if (presenter) return presenter(owner, text ? text : "", caption ? caption : "", type);
  return win32::PresentDefaultMessageBox(owner, text ? text : "", caption ? caption : "", type);
}

namespace win32 {

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard<std::mutex> hold(PresenterLock());
  Presenter() = std::move(presenter);
}

void SetDefaultMessageBoxAnswer(int answer) { defaultAnswer = answer; }

int PresentDefaultMessageBox(HWND, const char* text, const char* caption, UINT) {
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  return defaultAnswer;
}

}  // namespace win32
