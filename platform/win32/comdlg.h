// COMDLG32 subset: the print dialog.
#pragma once

#include "platform/win32/user.h"

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNDEFAULT 0x00000400u

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HANDLE hDevMode;
  HANDLE hDevNames;
  HDC hDC;  // out, with PD_RETURNDC: the printer context (DeleteDC when done)
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;  // in and out, at least 1
  HINSTANCE hInstance;
  LPARAM lCustData;
  void* lpfnPrintHook;
  void* lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HANDLE hPrintTemplate;
  HANDLE hSetupTemplate;
};
typedef PRINTDLGA* LPPRINTDLGA;

// A modal dialog listing the printers that CUPS reports (lpstat) and "Print to PDF file" with a
// file name; the number of copies and collation can be changed. FALSE on Cancel or error
// (CommDlgExtendedError tells which; 0 for Cancel). With PD_RETURNDEFAULT no dialog is shown and
// the default printer (else the PDF file) is taken.
BOOL PrintDlgA(LPPRINTDLGA dialog);
DWORD CommDlgExtendedError();
#define CDERR_INITIALIZATION 0x0002u
#define PDERR_NODEFAULTPRN 0x1008u
#define PDERR_CREATEICFAILURE 0x100Au

namespace win32 {

// The dialog's control ids, for tests that drive it.
constexpr int kPrintDialogPrinterList = 1001;
constexpr int kPrintDialogFileName = 1002;
constexpr int kPrintDialogCopies = 1003;
constexpr int kPrintDialogCollate = 1004;

}  // namespace win32
