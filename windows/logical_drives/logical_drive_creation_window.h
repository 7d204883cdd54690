// The window in which logical drives are laid out on the arrays (creation mode,
// "raidscrn.dat~LOGICAL_CREATION"), and in which the last logical drive not yet saved is shown
// and deleted (deletion mode, "raidscrn.dat~LOGICAL_DELETION"). It works on its own copies of
// the display image and the edit array table, draws how the arrays are used, and hands its
// work to the adapter panel only on OK. It ends by posting KE_CLOSE {25004} and EV_LDS_CREATED
// {EV_OK, EV_CANCEL, 14007 or 14008, data: the window}.
//
// A configuration change (30003) ends it as a cancel: its copies predate the change. In
// deletion mode Cancel and the close box end it as Quit (14008), so that the main window keeps
// the unsaved logical drives.
#pragma once

#include <cstdint>
#include <memory>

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

  // Params from the fields; a list with nothing current leaves its value.
  void ReadFields();
  void DisableFields();
  void EnableFields();

  const LogicalDriveParams& Params() const { return params_; }
  int Mode() const { return mode_; }
  int LogicalDrives() const { return logicalDrives_; }
  bool MultiArray() const { return multiArray_ != 0; }
  bool InputDisabled() const { return inputDisabled_ != 0; }
  const ConfigImage& WorkImage() const { return *workImage_; }
  const ArrayFreeSpaceTable& FreeSpace() const { return space_; }

private:
  void Shown();
  void Preview();
  void Create(const UI_EVENT& event);
  void Recompute();
  void Toggle();
  void Undo();
  void Finish(RAW_CODE result);
  void ShowSpanSwitch();
  void SelectLevel(int level);
  void Paint(HDC dc, const RECT& client, bool highlightNewest);
  void PaintNow(EVENT_TYPE ccode);

  AdapterWindow* panel_ = nullptr;
  std::unique_ptr<ConfigImage> workImage_;
  std::unique_ptr<ConfigImage> undoImage_;
  ArrayTable workArrays_{};
  ArrayFreeSpaceTable space_{};
  LogicalDriveParams params_{};
  // The proposal drawn with the work: its level and write policy label the newest band.
  LogicalDriveParams shownProposal_{};
  int mode_ = LD_WINDOW_CREATION;
  int32_t undoAvailable_ = 0;
  int32_t inputDisabled_ = 0;
  int32_t multiArray_ = 0;
  int32_t logicalDrives_ = 0;
  int32_t openedWith_ = 0;
  int32_t created_ = 0;
  bool firstToggleMark_ = false;
  bool shown_ = false;
  bool finished_ = false;
  EVENT_TYPE lastDrawCode_ = 35001;
};

// EV_DELETE_LD: opens "raidscrn.dat~LOGICAL_DELETION" for the last of `logicalDriveCount`
// logical drives of the display image (nothing when the count is 0), attached.
void ShowLogicalDriveDeletion(AdapterWindow* panel, int logicalDriveCount);
// Clears the last logical drive of the display image and lowers both counts. Returns 1.
int DeleteLastLogicalDrive(AdapterWindow* panel);
