// The array creation window "raidscrn.dat~CREATE_ARRAY": the administrator builds arrays by
// picking ready disks from the channel lists, in order, and completes each with APPLY. It edits
// the adapter panel's edit array table only and ends by posting KE_CLOSE {EV_CLOSE_CONFIRMED}
// and EV_ARRAYS_CREATED {EV_OK or EV_CANCEL, data: the window}; the main window commits.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/config/array_table.h"
#include "platform/kit/controls.h"
#include "platform/kit/window.h"

class AdapterWindow;

class ArrayCreationWindow : public UIW_WINDOW {
public:
  // Loads `screenName` and fills it from `panel`; the caller attaches it (it is modeless).
  ArrayCreationWindow(const char* screenName, AdapterWindow* panel);
  ~ArrayCreationWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  // members 0: makes the eight array icons; otherwise icon "ARRAY<array+1>" shows
  // "array_<array>_<members-1>".
  void ShowArrayIcon(int members, int array);
  // APPLY and every row of the channel lists from `firstChannel` on stop posting anything.
  void DisableInput(int firstChannel);
  // A pickable row was chosen: its drive becomes the next member of the array being built.
  void PickDrive(UIW_BUTTON* row);

  int32_t currentArray = 0;
  int32_t members = 0;
  int32_t modified = 0;
  int32_t arraysCompleted = 0;
  uint32_t lastDriveSize = 0;
  uint32_t smallestMember = 0;
  std::unique_ptr<ArrayTable> backup;
  AdapterWindow* panel = nullptr;
  // Set by a mouse move, cleared when a channel list answers it with EV_DEVICE_HOVER.
  bool hoverPending = false;

private:
  void Apply();
  void Undo();
  void Finish();
  // The array table back as it was when the window opened; the window closes with EV_CANCEL.
  void Abandon();
  void PostEnd(EVENT_TYPE result);
  void TakeBackLastMember();
  void RecomputeSmallestMember();
  void ResetRow(int channel, int target);
  void ShowStatus(const char* text);
  ArrayRecord* Building();
};

// The user function of every drive row of the window's channel lists: KE_SELECT of a row that
// can be picked takes its drive into the array being built. Returns `ccode`.
EVENT_TYPE ArrayMemberCallback(UI_WINDOW_OBJECT* row, UI_EVENT& event, EVENT_TYPE ccode);
