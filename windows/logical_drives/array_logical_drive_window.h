// Easy configuration: every array the administrator builds from the picked drives gets one
// logical drive over all of it. The window writes into the adapter panel's display image and
// edit array table as the work goes on; it ends by posting KE_CLOSE {25004} and EV_SAVE_WIZARD
// with EV_OK or EV_CANCEL.
#pragma once

#include <cstdint>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"
#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

class ArrayLogicalDriveWindow : public UIW_WINDOW {
public:
  // Builds `screenName` ("raidscrn.dat~EAZY_CONFIG") for `panel`; the caller attaches it.
  ArrayLogicalDriveWindow(const char* screenName, AdapterWindow* panel);
  ~ArrayLogicalDriveWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  void ReadFields();
  void DisableInput(int firstChannel);

  // A drive row was chosen (the rows' user function).
  void PickDrive(UI_WINDOW_OBJECT* row);

  const LogicalDriveParams& Params() const { return params_; }
  int Current() const { return current_; }
  int Members() const { return members_; }

private:
  AdapterWindow* panel_ = nullptr;
  LogicalDriveParams params_{};
  int32_t current_ = 0;
  int32_t members_ = 0;
};

// The drive rows' user function: KE_SELECT on a row whose value is EV_ITEM_CLICKED picks it
// for the window the row belongs to. Returns `ccode`.
EVENT_TYPE ArrayLogicalDriveMemberCallback(UI_WINDOW_OBJECT* row, UI_EVENT& event, EVENT_TYPE ccode);
