/*
 * Prints a text file through the common print dialog and GDI escapes. PrintTextFile admits one job
 * at a time and reports failure; PrintRoutine reads the file, gets the printer's device context,
 * puts up the abort dialog and calls SpoolDocument for the pages. While pages are spooled,
 * AbortProcedure keeps the thread's messages moving, and a Cancel in the dialog sets the shared
 * userAbort, which ends both the pumping and the page loops.
 */
#include "windows/printing/text_file_printing.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/comdlg.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"

namespace {

constexpr int kMaxDocumentName = 39;

// One print at a time: the abort procedure pumps the thread's messages while the job spools,
// so a second print could otherwise start inside the first.
struct PrintState {
  bool running = false;
  // Set to 1 by the abort dialog and reset before the next job; the abort procedure and the page
  // loop both read it.
  int userAbort = 0;
  HWND abortDialog = nullptr;
  HWND owner = nullptr;
};
PrintState gPrint;

void RegisterAbortTemplate() {
  // Set only once registration has worked, so a failed attempt is repeated at the next print.
  static bool registered = false;
  if (registered) return;
  static const DLGITEMTEMPLATE_ items[] = {
      {"Static", "Sending", -1, SS_CENTER, 0, 10, 100, 8},
      {"Static", "", PRINT_ABORT_FILE_NAME, SS_CENTER, 0, 20, 100, 8},
      {"Static", "to print spooler.", -1, SS_CENTER, 0, 30, 100, 8},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 34, 50, 32, 14},
  };
  DLGTEMPLATE_ tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 100, 76, "DAZO DOD",
                    static_cast<int>(std::size(items)), items};
  registered = win32::RegisterDialogTemplate(PRINT_ABORT_TEMPLATE, tmpl);
}

BOOL CALLBACK AbortProcedure(HDC, int) {
  MSG msg;
  // The loop ends as soon as Cancel is taken, since the dialog is gone by then.
  while (gPrint.userAbort == 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The dialog is modeless, so its keyboard handling works only if its messages are offered to
    // it first.
    if (gPrint.abortDialog == nullptr || !IsDialogMessageA(gPrint.abortDialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return gPrint.userAbort == 0;
}

INT_PTR CALLBACK AbortDialogProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      return TRUE;
    case WM_COMMAND:
      gPrint.userAbort = 1;
      // The owner is enabled before the dialog goes; otherwise Windows would have no enabled owner
      // to activate and could bring another program to the front.
      if (gPrint.owner) EnableWindow(gPrint.owner, TRUE);
      DestroyWindow(dialog);
      gPrint.abortDialog = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

bool ReadWholeFile(const char* path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Spools the lines; false on an error or the user's Cancel.
bool SpoolDocument(HDC dc, HWND owner, const PRINTDLGA& dialog, const std::vector<std::string>& lines) {
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // At least 1, because the page height is divided by it.
  const int lineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  const int perPage = std::max(1, GetDeviceCaps(dc, VERTRES) / lineHeight);
  const int total = static_cast<int>(lines.size());
  // Rounded up: 130 lines at 60 a page give (130 + 59) / 60 = 3 pages.
  const int pages = (total + perPage - 1) / perPage;

  char name[kMaxDocumentName + 1] = {};
  if (owner) GetWindowTextA(owner, name, sizeof name);
  if (Escape(dc, STARTDOC, static_cast<int>(std::strlen(name)), name, nullptr) <= 0) return false;

  const int copies = std::max<int>(1, dialog.nCopies);
  const bool collate = (dialog.Flags & PD_COLLATE) != 0;
  // Two copies of three pages come out as 1 2 3 1 2 3 when collated and as 1 1 2 2 3 3 when not.
  const int outer = collate ? copies : 1;
  const int inner = collate ? 1 : copies;
  bool ok = true;
  for (int c1 = 0; ok && c1 < outer; ++c1)
    for (int page = 0; ok && page < pages; ++page)
      for (int c2 = 0; ok && c2 < inner; ++c2) {
        for (int l = 0; l < perPage; ++l) {
          const int n = page * perPage + l;
          if (n >= total) break;
          const std::string& line = lines[static_cast<size_t>(n)];
          TextOutA(dc, 0, l * lineHeight, line.c_str(), static_cast<int>(line.size()));
        }
        if (Escape(dc, NEWFRAME, 0, nullptr, nullptr) < 0 || gPrint.userAbort) ok = false;
      }
  if (ok) {
    if (Escape(dc, ENDDOC, 0, nullptr, nullptr) <= 0) ok = false;
  }
  if (!ok) Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  return ok;
}

// True when the file was printed or the user chose not to print it.
bool PrintRoutine(HINSTANCE instance, HWND owner, const char* displayName, const char* path) {
  std::string text;
  // Read before the dialog opens, so the user is not asked for a printer when there is nothing to
  // send to it.
  if (!ReadWholeFile(path, text)) return false;

  PRINTDLGA dialog{};
  dialog.lStructSize = 66;
  dialog.hwndOwner = owner;
  dialog.Flags = PD_RETURNDC | PD_COLLATE;
  dialog.nCopies = 1;
  if (!PrintDlgA(&dialog)) return CommDlgExtendedError() == 0;  // Cancel is no failure

  const std::vector<std::string> lines = PrintedLines(text);
  // Left before the owner is disabled or a document started, so only the device context has to be
  // released.
  if (lines.empty()) {
    DeleteDC(dialog.hDC);
    return true;
  }

  if (owner) EnableWindow(owner, FALSE);
  gPrint.userAbort = 0;
  gPrint.owner = owner;
  RegisterAbortTemplate();
  gPrint.abortDialog = CreateDialogA(instance, PRINT_ABORT_TEMPLATE, owner, AbortDialogProcedure);
  if (gPrint.abortDialog) SetDlgItemTextA(gPrint.abortDialog, PRINT_ABORT_FILE_NAME, displayName);
  // GDI needs the abort procedure set before STARTDOC, which SpoolDocument sends.
  Escape(dialog.hDC, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(AbortProcedure), nullptr);

  const bool ok = SpoolDocument(dialog.hDC, owner, dialog, lines);

  // After a Cancel the dialog procedure has already enabled the owner and destroyed the dialog.
  if (gPrint.userAbort == 0) {
    if (owner) EnableWindow(owner, TRUE);
    if (gPrint.abortDialog) DestroyWindow(gPrint.abortDialog);
  }
  gPrint.abortDialog = nullptr;
  gPrint.owner = nullptr;
  DeleteDC(dialog.hDC);
  return ok && gPrint.userAbort == 0;
}

void SayCouldNotPrint(HWND owner, const char* path) {
  std::string text = std::string("Could not print file ") + path;
  MessageBoxA(owner, text.c_str(), "TVKSPrint", MB_OK | MB_ICONWARNING);
}

}  // namespace

void PrintTextFile(HINSTANCE instance, HWND owner, const char* path) {
  if (path == nullptr) return;
  if (gPrint.running) {
    SayCouldNotPrint(owner, path);
    return;
  }
  // The path is needed again after the job, during which pumped messages can run other code; the
  // copy does not depend on the caller's buffer.
  const std::string copy = path;
  gPrint.running = true;
  const bool ok = PrintRoutine(instance, owner, copy.c_str(), copy.c_str());
  gPrint.running = false;
  if (!ok) SayCouldNotPrint(owner, copy.c_str());
}
