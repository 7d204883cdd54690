// The window in which logical drives are laid out on the arrays (creation mode), and in which
// the last logical drive not yet saved is shown and deleted (deletion mode). It works on its
// own copies of the display image and the edit array table, draws how the arrays are used, and
// hands its work to the adapter panel only on OK. It ends by posting KE_CLOSE {25004} and
// EV_LDS_CREATED with EV_OK, EV_CANCEL, EV_DELETE_LAST_LD or EV_QUIT_LD_WINDOW.
#pragma once

#include <cstdint>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"
#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

constexpr int LD_WINDOW_CREATION = 0;
constexpr int LD_WINDOW_DELETION = 1;

class LogicalDriveCreationWindow : public UIW_WINDOW {
public:
  // `params`: the proposal for the next logical drive (the main window's trial AddLogicalDrive
  // in creation mode, the last logical drive in deletion mode). The caller attaches it.
  LogicalDriveCreationWindow(const char* screenName, AdapterWindow* panel, LogicalDriveParams params, int mode);
  ~LogicalDriveCreationWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The captions and the diagram; ccode 35002 draws the newest logical drive white.
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  void ReadFields();
  void DisableFields();
  void EnableFields();

  const LogicalDriveParams& Params() const { return params_; }
  int Mode() const { return mode_; }
  int LogicalDrives() const { return logicalDrives_; }

private:
  AdapterWindow* panel_ = nullptr;
  LogicalDriveParams params_{};
  int mode_ = LD_WINDOW_CREATION;
  int logicalDrives_ = 0;
};

// EV_DELETE_LD: opens "raidscrn.dat~LOGICAL_DELETION" for the last of `logicalDriveCount`
// logical drives of the display image (nothing when the count is 0), attached.
void ShowLogicalDriveDeletion(AdapterWindow* panel, int logicalDriveCount);
// Clears the last logical drive of the display image and lowers both counts. Returns 1.
int DeleteLastLogicalDrive(AdapterWindow* panel);
