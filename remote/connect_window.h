// The connect window, "raidscrn.dat~CONNECTDISP_WINDOW": the remote line's progress, one row
// of STR_LIST per line the modem or the server sent and per step the line took.
//
// The window belongs to the window manager while it is attached (its close box deletes it)
// and to the line that made it otherwise; each tells the other when it goes, so neither is
// reached after it is gone.
#pragma once

#include <string_view>

#include "platform/kit/controls.h"

class ModemLine;

inline constexpr const char* kConnectWindowName = "raidscrn.dat~CONNECTDISP_WINDOW";
inline constexpr const char* kConnectListName = "STR_LIST";
// The rows STR_LIST keeps; the oldest go first.
inline constexpr size_t kMaxConnectRows = 500;

class ConnectWindow : public UIW_WINDOW {
public:
  explicit ConnectWindow(ModemLine* line);
  ~ConnectWindow() override;

  // Adds a one-line row of the text (width its length + 5); null when the list is missing.
  UI_WINDOW_OBJECT* AddRow(std::string_view text);
  // Makes the last row current and shows the list again.
  void ShowLastRow();
  UIW_VT_LIST* List() const { return list_; }
  // The line lets go of the window (it is being deleted).
  void ForgetLine() { line_ = nullptr; }

private:
  ModemLine* line_;
  UIW_VT_LIST* list_ = nullptr;
};
