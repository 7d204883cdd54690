// The print dialog and spooling to CUPS.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/comdlg.h"
#include "platform/win32/message_box.h"
#include "platform/win32/ws_internal.h"

extern char** environ;

namespace win32 {
namespace {

// PrintDlgA clears this on entry, so CommDlgExtendedError reports on the latest call.
DWORD lastDialogError = 0;

// Runs a program (no shell) and returns its exit status, with its standard output in *out.
int Run(const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  // Both pipe ends close on exec. The child keeps only the copy that dup2 puts on descriptor 1,
  // because a duplicate does not inherit the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop: while it stayed open, read would never
  // report end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  ssize_t n;
  // Output past 1 MiB is read and thrown away instead of stopping the loop, since a child blocked
  // on a full pipe would never exit and waitpid would hang.
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    if (out && out->size() < (1u << 20)) out->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so it gives -1, which callers testing for 0 take
  // as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> CupsPrinters(std::string* defaultPrinter) {
  std::vector<std::string> printers;
  std::string out;
  if (Run({"lpstat", "-e"}, &out) == 0) {
    size_t p = 0;
    while (p < out.size()) {
      size_t nl = out.find('\n', p);
      std::string line = out.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
      if (!line.empty()) printers.push_back(line);
      if (nl == std::string::npos) break;
      p = nl + 1;
    }
  }
  std::string def;
  if (Run({"lpstat", "-d"}, &def) == 0) {
    // The name follows the first ": ", so "system default destination: office\n" gives "office".
    // Without that separator *defaultPrinter is left as the caller had it.
    size_t colon = def.find(": ");
    if (colon != std::string::npos) {
      std::string name = def.substr(colon + 2);
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      *defaultPrinter = name;
    }
  }
  return printers;
}

std::string DefaultPdfPath() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/arraymgr-print.pdf";
}

constexpr const char* kPdfEntry = "Print to PDF file";

// Carries settings into the dialog and the answers back out. An empty `chosen` means the PDF file
// named by `file`; otherwise it is a name from `printers`.
struct PrintDialogData {
  std::vector<std::string> printers;
  // A list box row: 0 to printers.size() - 1 are printers, and printers.size() is the PDF entry.
  int initial = 0;
  std::string chosen;
  std::string file;
  int copies = 1;
  bool collate = false;
};

INT_PTR CALLBACK PrintDialogProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* data = reinterpret_cast<PrintDialogData*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG: {
      data = reinterpret_cast<PrintDialogData*>(lp);
      // Later messages recover the data through this slot. The object lives in PrintDlgA's frame,
      // so it must outlast the dialog.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      // Rows are added in the order of `printers` with the PDF entry last, because the OK handler
      // uses the row number as an index. A sorting list box would break that.
      for (auto& p : data->printers) SendDlgItemMessageA(dlg, kPrintDialogPrinterList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
      SendDlgItemMessageA(dlg, kPrintDialogPrinterList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPdfEntry));
      SendDlgItemMessageA(dlg, kPrintDialogPrinterList, LB_SETCURSEL, static_cast<WPARAM>(data->initial), 0);
      SetDlgItemTextA(dlg, kPrintDialogFileName, data->file.c_str());
      SetDlgItemInt(dlg, kPrintDialogCopies, static_cast<UINT>(data->copies), FALSE);
      CheckDlgButton(dlg, kPrintDialogCollate, data->collate ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        int sel = static_cast<int>(SendDlgItemMessageA(dlg, kPrintDialogPrinterList, LB_GETCURSEL, 0, 0));
        // With two printers, rows 0 and 1 name a printer; row 2 (PDF) and a negative result (no
        // selection) both leave the name empty.
        data->chosen = sel >= 0 && sel < static_cast<int>(data->printers.size()) ? data->printers[static_cast<size_t>(sel)] : "";
        char file[MAX_PATH];
        GetDlgItemTextA(dlg, kPrintDialogFileName, file, sizeof file);
        data->file = file;
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(dlg, kPrintDialogCopies, &ok, FALSE);
        // Clamped to 1..999: 0 becomes 1, 5000 becomes 999, and text that is not a number counts
        // as 1.
        data->copies = ok ? static_cast<int>(std::min<UINT>(std::max<UINT>(copies, 1), 999)) : 1;
        data->collate = IsDlgButtonChecked(dlg, kPrintDialogCollate) == BST_CHECKED;
        // With neither a printer nor a file name there is nowhere to print, so the dialog stays
        // open.
        if (data->chosen.empty() && data->file.empty()) return TRUE;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

bool SpoolToPrinter(const std::string& printer, const std::string& title, const std::string& path) {
  std::vector<std::string> args{"lp", "-s", "-d", printer};
  if (!title.empty()) args.insert(args.end(), {"-t", title});
  // Ends lp's options, so a path that starts with '-' is still taken as a file name. No shell is
  // involved, so spaces and quotes in the title or path need no escaping.
  args.push_back("--");
  args.push_back(path);
  return Run(args, nullptr) == 0;
}

}  // namespace win32

BOOL PrintDlgA(LPPRINTDLGA pd) {
  win32::lastDialogError = 0;
  if (!pd || pd->lStructSize < 66) {
    win32::lastDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  win32::PrintDialogData data;
  std::string def;
  data.printers = win32::CupsPrinters(&def);
  data.file = win32::DefaultPdfPath();
  data.copies = std::max<int>(1, pd->nCopies);
  data.collate = (pd->Flags & PD_COLLATE) != 0;
  data.initial = static_cast<int>(data.printers.size());  // the PDF file, unless CUPS has a default
  for (size_t i = 0; i < data.printers.size(); ++i)
    if (data.printers[i] == def) data.initial = static_cast<int>(i);
  // Answers without a dialog, and so without a window system: the CUPS default printer, or the PDF
  // file when there is none.
  if (pd->Flags & PD_RETURNDEFAULT) {
    data.chosen = data.initial < static_cast<int>(data.printers.size()) ? data.printers[static_cast<size_t>(data.initial)] : "";
  } else {
    if (!win32::Ws()) {
      win32::lastDialogError = CDERR_INITIALIZATION;
      return FALSE;
    }
    static const DLGITEMTEMPLATE_ items[] = {
        {"Static", "&Printer:", -1, SS_LEFT, 7, 7, 150, 9},
        {"ListBox", "", win32::kPrintDialogPrinterList, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 7, 18, 186, 60},
        {"Static", "&File name (PDF):", -1, SS_LEFT, 7, 84, 150, 9},
        {"Edit", "", win32::kPrintDialogFileName, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 95, 186, 13},
        {"Static", "&Copies:", -1, SS_LEFT, 7, 116, 40, 9},
        {"Edit", "1", win32::kPrintDialogCopies, WS_BORDER | WS_TABSTOP, 50, 114, 30, 13},
        {"Button", "C&ollate", win32::kPrintDialogCollate, BS_AUTOCHECKBOX | WS_TABSTOP, 100, 115, 60, 11},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 136, 50, 14},
        {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 143, 136, 50, 14},
    };
    DLGTEMPLATE_ tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 200, 157, "Print",
                      static_cast<int>(sizeof items / sizeof items[0]), items};
    INT_PTR r = DialogBoxIndirectParamA(nullptr, &tmpl, pd->hwndOwner, win32::PrintDialogProc,
                                        reinterpret_cast<LPARAM>(&data));
    // Cancelling returns before anything is written to *pd and leaves lastDialogError at 0, so the
    // caller sees no error code.
    if (r != IDOK) return FALSE;
  }
  pd->nCopies = static_cast<WORD>(data.copies);
  pd->Flags = data.collate ? (pd->Flags | PD_COLLATE) : (pd->Flags & ~PD_COLLATE);
  if (pd->Flags & PD_RETURNDC) {
    std::string path = data.file;
    if (!data.chosen.empty()) {
      // For a real printer the output goes to a temporary file. mkstemp creates it, which reserves
      // a unique name; only the path is needed after that, so the descriptor is closed.
      char tmpl[] = "/tmp/arraymgr-print-XXXXXX";
      int fd = mkstemp(tmpl);
      if (fd < 0) {
        win32::lastDialogError = PDERR_CREATEICFAILURE;
        return FALSE;
      }
      close(fd);
      path = tmpl;
    }
    pd->hDC = win32::CreatePrinterDC(path.c_str(), data.chosen.c_str());
    if (!pd->hDC) {
      win32::lastDialogError = PDERR_CREATEICFAILURE;
      return FALSE;
    }
  }
  return TRUE;
}

DWORD CommDlgExtendedError() { return win32::lastDialogError; }
