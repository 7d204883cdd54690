// MessageBoxA. Until a window system is present, a presenter stands in for the box: the
// default one writes the caption and text to standard error and gives the default answer.
#pragma once

#include <functional>

#include "platform/win32/win32_types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace win32 {

using MessageBoxPresenter = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;

// Installs the presenter of every later MessageBoxA (null restores the default). The window
// system installs a real one; tests install their own to see and answer boxes.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The answer the default presenter gives (IDOK unless changed).
void SetDefaultMessageBoxAnswer(int answer);
// The default presenter, for presenters that cannot show a box.
int PresentDefaultMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace win32
