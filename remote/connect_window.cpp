/*
 * Shows the remote line's progress as a bounded list of text rows; adding a row and scrolling to
 * it are separate calls, so several rows can share one redraw.
 */
#include "remote/connect_window.h"

#include <string>

#include "remote/modem_line.h"

ConnectWindow::ConnectWindow(ModemLine* line) : UIW_WINDOW(kConnectWindowName), line_(line) {
  // Null when the control is absent or of another type; the row methods then do nothing.
  list_ = dynamic_cast<UIW_VT_LIST*>(Find(kConnectListName));
}

ConnectWindow::~ConnectWindow() {
  if (line_ != nullptr) line_->ForgetConnectWindow(this);
}

UI_WINDOW_OBJECT* ConnectWindow::AddRow(std::string_view text) {
  if (list_ == nullptr) return nullptr;
  while (list_->ItemCount() >= kMaxConnectRows) delete list_->Item(0);
  std::string shown(text);
  int width = static_cast<int>(shown.size()) + 5;
  auto* row = new UIW_STRING(0, 0, width, shown.c_str(), width, 0, WOF_VIEW_ONLY);
  list_->Add(row);
  return row;
}

void ConnectWindow::ShowLastRow() {
  if (list_ == nullptr || list_->ItemCount() == 0) return;
  list_->SetCurrentItem(list_->Item(list_->ItemCount() - 1));
  list_->Layout();
  list_->Redisplay();
}
