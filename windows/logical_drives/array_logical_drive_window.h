// Easy configuration ("raidscrn.dat~EAZY_CONFIG"): every array the administrator builds from
// the picked drives gets one logical drive over all of it, one stripe column per member. The
// window writes into the adapter panel's display image and edit array table as the work goes
// on, the next array after the panel's array count and the next logical drive after its
// logical-drive count. It ends by posting KE_CLOSE {25004} and EV_SAVE_WIZARD {EV_OK or
// EV_CANCEL, data: the window}. A Cancel takes its arrays and logical drives back out of the
// images; a configuration change (30003) leaves the images to the re-read that refreshed them.
#pragma once

#include <cstdint>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"
#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

class ArrayLogicalDriveWindow : public UIW_WINDOW {
public:
  // Builds `screenName` for `panel`; the caller attaches it (modeless).
  ArrayLogicalDriveWindow(const char* screenName, AdapterWindow* panel);
  ~ArrayLogicalDriveWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The captions and the server and adapter names at their design positions.
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  // Params from the lists and the size field; a list with nothing current leaves its value.
  void ReadFields();
  // APPLY, the drive rows of the lists from `firstChannel` on and the five fields become not
  // selectable; DRIVE_SIZE shows 0.
  void DisableInput(int firstChannel);
  // A drive row was chosen: the drive joins the array being built.
  void PickDrive(UI_WINDOW_OBJECT* row);

  const LogicalDriveParams& Params() const { return params_; }
  int CurrentArray() const { return currentArray_; }
  int CurrentLogicalDrive() const { return currentDrive_; }
  int Members() const { return members_; }
  uint32_t DriveSizeMB() const { return driveSize_; }

private:
  void Apply();
  void Finish(RAW_CODE result);
  void TakeBackWork();
  void DiscardUnfinished();
  void ShowLevel(int level);
  uint32_t ComputeDriveSize() const;
  void StatusLineEvent(const UI_EVENT& event);

  AdapterWindow* panel_ = nullptr;
  LogicalDriveParams params_{};
  uint32_t driveSize_ = 0;
  uint32_t smallestMember_ = 0;
  int32_t startArray_ = 0;
  int32_t startDrive_ = 0;
  int32_t currentArray_ = 0;
  int32_t currentDrive_ = 0;
  int32_t members_ = 0;
  int32_t modified_ = 0;
  uint32_t lastDriveSize_ = 0;
  ConfigImage savedImage_{};
  ArrayTable savedArrays_{};
  bool finished_ = false;
};

// The drive rows' user function: KE_SELECT on a row whose value is EV_ITEM_CLICKED picks it
// for the window the row belongs to. Returns `ccode`.
EVENT_TYPE ArrayLogicalDriveMemberCallback(UI_WINDOW_OBJECT* row, UI_EVENT& event, EVENT_TYPE ccode);
