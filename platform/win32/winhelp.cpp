/*
 * Keeps an in-memory log of help requests behind one mutex; readers get a copy, so later calls
 * cannot disturb it.
 */
#include "platform/win32/winhelp.h"

#include <mutex>

namespace win32 {
namespace {
std::mutex& Lock() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* m = new std::mutex;
  return *m;
}
std::vector<HelpRequest>& Requests() {
  static auto* v = new std::vector<HelpRequest>;
  return *v;
}
}  // namespace

std::vector<HelpRequest> HelpRequests() {
  std::lock_guard<std::mutex> hold(Lock());
  return Requests();
}
void ClearHelpRequests() {
  std::lock_guard<std::mutex> hold(Lock());
  Requests().clear();
}

}  // namespace win32

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  {
    std::lock_guard<std::mutex> hold(win32::Lock());
    // Kept bounded: a long run asks for help many times.
    if (win32::Requests().size() >= 1000) win32::Requests().erase(win32::Requests().begin());
    // A null name is stored as an empty string, since std::string cannot be built from null.
    win32::Requests().push_back(win32::HelpRequest{window, helpFile ? helpFile : "", command, data});
  }
  return command == HELP_QUIT ? TRUE : FALSE;
}
