// The details of a reconstruction, opened from its progress window's "&Info": the logical
// drive's present layout (from the display image) beside the layout the reconstruction is
// building (from the reconstruction request last sent, or the adapter's answer describing the
// one already running).
#pragma once

#include <string>
#include <vector>

#include "engine/config/config_image.h"
#include "engine/requests/reconstruction_request.h"
#include "platform/kit/window.h"

class ProgressWindow;

class ReconstructionDetailsWindow : public UIW_WINDOW {
public:
  // Loads `screenName`, centres it, fills LDNO, MODE, PHY_NO, PRESENT_LIST and DESIRED_LIST
  // from the shared reconstruction request and the display image, and becomes the owner's
  // details window.
  ReconstructionDetailsWindow(const char* screenName, ProgressWindow* owner);
  // The owner forgets it.
  ~ReconstructionDetailsWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  // The owner is gone (it is being deleted); nothing is written into it any more.
  void DetachOwner() { owner = nullptr; }

  ProgressWindow* owner = nullptr;
};

// The lines of the two lists. `drive` null (no such logical drive shown) gives the request's
// own lines only.
std::vector<std::string> PresentLayoutLines(const LogicalDriveEntry* drive);
std::vector<std::string> DesiredLayoutLines(const ReconstructionRequest& request, const LogicalDriveEntry* drive);
// The mode text of a reconstruction operation (empty for an unknown one).
const char* ReconstructionModeText(int operation);
