#include "windows/progress/reconstruction_details_window.h"

#include "windows/progress/progress_window.h"

ReconstructionDetailsWindow::ReconstructionDetailsWindow(const char* screenName, ProgressWindow* owner)
    : UIW_WINDOW(screenName), owner(owner) {}

ReconstructionDetailsWindow::~ReconstructionDetailsWindow() = default;

EVENT_TYPE ReconstructionDetailsWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

std::vector<std::string> PresentLayoutLines(const LogicalDriveEntry*) { return {}; }
std::vector<std::string> DesiredLayoutLines(const ReconstructionRequest&, const LogicalDriveEntry*) { return {}; }
const char* ReconstructionModeText(int) { return ""; }
