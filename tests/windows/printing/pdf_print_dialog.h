// Tests that print: the print dialog, once it is up, answered with "Print to PDF file" into a
// given file (the last entry of its printer list), with the copies and collation given.
#pragma once

#include <string>

#include "platform/win32/comdlg.h"
#include "platform/win32/window_system.h"

namespace testing_support {

// Installs the modal hook; other modal windows (message boxes) are left to the test.
inline void AnswerPrintDialogWithPdf(win32::WindowSystem& ws, const std::string& pdf, const char* copies = "1",
                                     bool collate = true) {
  ws.SetModalHook([&ws, pdf, copies, collate](HWND dialog) {
    if (GetDlgItem(dialog, win32::kPrintDialogFileName) == nullptr) return;
    const LRESULT printers = SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_GETCOUNT, 0, 0);
    SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_SETCURSEL, printers - 1, 0);
    SetDlgItemTextA(dialog, win32::kPrintDialogFileName, pdf.c_str());
    SetDlgItemTextA(dialog, win32::kPrintDialogCopies, copies);
    CheckDlgButton(dialog, win32::kPrintDialogCollate, collate ? BST_CHECKED : BST_UNCHECKED);
    ws.InjectKey(VK_RETURN);
  });
}

}  // namespace testing_support
