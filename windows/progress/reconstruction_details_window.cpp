/*
 * Builds the text of a reconstruction's details once, in the constructor, from the shared
 * reconstruction request and the panel's display image; nothing refreshes it afterwards. The two
 * layout functions turn those records into lines, and small helpers put the lines into the named
 * lists and prompts of the loaded screen. The window and its progress window point at each other,
 * so whichever way the details go, by EV_OK or by deletion, the progress window's pointer has to
 * be cleared.
 */
#include "windows/progress/reconstruction_details_window.h"

#include <algorithm>
#include <cstdio>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/controls.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/user.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "windows/progress/progress_window.h"

namespace {

constexpr int kDetailsHelpContext = 111;

// Formats one or two numbers into a line of at most 63 characters; longer text is cut. A format
// that uses only `a` may ignore `b`, since surplus arguments are harmless to snprintf.
std::string Format(const char* format, int a, int b = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// The stripe size of a stripe code (1 to 9, the write-back bit removed) in KB; code 1 is half a
// KB (512 bytes) and gives 0. -1 for a code outside the table.
int StripeKbOfCode(int code) {
  // From code 2 on each code doubles the size: code 2 gives 1 << 0 = 1 KB, code 7 gives 1 << 5 =
  // 32 KB and code 9 gives 128 KB.
  if (code < 1 || code > 9) return -1;
  return code == 1 ? 0 : 1 << (code - 2);
}

// A screen without a list of this name is left as it is. Layout runs once, after the last row has
// been added.
void FillList(UI_WINDOW_OBJECT* window, const char* listName, const std::vector<std::string>& lines) {
  auto* list = dynamic_cast<UIW_VT_LIST*>(window->Find(listName));
  if (list == nullptr) return;
  for (const std::string& line : lines) list->Add(new UIW_PROMPT(0, 0, line.c_str()));
  list->Layout();
}

// A prompt the screen does not have is skipped, so the other prompts are still filled.
void ShowPrompt(UI_WINDOW_OBJECT* window, const char* name, const std::string& text) {
  UI_WINDOW_OBJECT* prompt = window->Find(name);
  if (prompt == nullptr) return;
  prompt->SetText(text.c_str());
  SetPromptStyle(prompt, 2);
}

}  // namespace

const char* ReconstructionModeText(int operation) {
  switch (operation) {
    case RECONSTRUCT_IN_PLACE: return "Change Configuration";
    case RECONSTRUCT_ADD_DRIVES: return "Addition of Drive(s)";
    case RECONSTRUCT_REMOVE_DRIVE: return "Deletion of Drive(s)";
    default: return "";
  }
}

std::vector<std::string> PresentLayoutLines(const LogicalDriveEntry* drive) {
  std::vector<std::string> lines;
  if (drive == nullptr) return lines;
  lines.push_back(Format("Raid Level : %d", drive->raidLevel));
  // Bit 7 is masked off before the lookup, or every write-back drive would fall outside the table:
  // 0x87 becomes code 7, shown as 32K Bytes.
  const int kb = StripeKbOfCode(drive->stripeCode & 0x7F);
  if (kb == 0) lines.emplace_back("Stripe Size: 512 Bytes");
  else if (kb > 0) lines.push_back(Format("Stripe Size: %dK Bytes", kb));
  else lines.emplace_back("Stripe Size: Unknown");
  lines.emplace_back("Physical Drive(s):");
  lines.emplace_back(" ");
  // The stored column count is held to kMaxColumns, so a larger number in the image cannot lead
  // the loop past the spans.
  const int columns = std::min<int>(drive->columns, kMaxColumns);
  // Members are listed level by level: first the level 0 drive of each column, then the level 1
  // drives. With three columns of two levels that gives three lines for level 0 followed by three
  // for level 1.
  for (int level = 0; level < kMaxSpanLevels; ++level) {
    for (int column = 0; column < columns; ++column) {
      const SpanEntry& span = drive->spans[column];
      if (level >= span.spanLevels) break;
      const DriveReference& member = span.drives[level];
      lines.push_back(Format(" CHAN: %d, TARG: %d ", member.channel + 1, member.target));
    }
  }
  return lines;
}

std::vector<std::string> DesiredLayoutLines(const ReconstructionRequest& request, const LogicalDriveEntry* drive) {
  std::vector<std::string> lines;
  // The level comes from the request unless it is marked unchanged, then from the present drive.
  // With neither, -1 selects the "Unchanged" line below.
  const int level = request.raidLevel != RECONSTRUCT_LEVEL_UNCHANGED ? request.raidLevel
                    : drive != nullptr                               ? drive->raidLevel
                                                                     : -1;
  if (level >= 0) lines.push_back(Format("Raid Level : %d", level));
  else lines.emplace_back("Raid Level : Unchanged");
  // The request carries the stripe in KB, 0 standing for 512 bytes.
  char stripe[48];
  // Number and unit are joined from two pieces: 0 gives "512 Bytes" and 64 gives "64K Bytes".
  if (request.stripeKb == 0) std::snprintf(stripe, sizeof stripe, "Stripe Size : %s%sBytes", "512 ", "");
  else std::snprintf(stripe, sizeof stripe, "Stripe Size : %d%sBytes", request.stripeKb, "K ");
  lines.emplace_back(stripe);
  switch (request.operation) {
    case RECONSTRUCT_IN_PLACE: lines.emplace_back("Involved Drive(s):"); break;
    case RECONSTRUCT_ADD_DRIVES: lines.emplace_back("Added Drive(s):"); break;
    case RECONSTRUCT_REMOVE_DRIVE: lines.emplace_back("Deleted Drive:"); break;
    default: break;
  }
  lines.emplace_back(" ");
  const int count = std::min<int>(request.driveCount, RECONSTRUCTION_MAX_DRIVES);
  for (int i = 0; i < count; ++i) {
    // One byte holds the whole address, channel in the high four bits and target in the low four:
    // 0x13 is shown as channel 2, target 3. Only the channel is counted from 1 on screen.
    const uint8_t packed = request.drives[static_cast<size_t>(i)];
    lines.push_back(Format(" CHAN: %d, TARG: %d", (packed >> 4) + 1, packed & 15));
  }
  if (count == 0) lines.emplace_back("  None.");
  return lines;
}

ReconstructionDetailsWindow::ReconstructionDetailsWindow(const char* screenName, ProgressWindow* owner)
    : UIW_WINDOW(screenName), owner(owner) {
  if (WindowManager* windows = Windows()) windows->Center(this);
  StyleHelpPrompts(this);
  // From here on the progress window can reach this one; the destructor and EV_OK undo the link.
  if (owner != nullptr) owner->detailsWindow = this;

  const ReconstructionRequest& request = Dispatcher().SharedReconstructionRequest;
  const LogicalDriveEntry* drive = nullptr;
  // If the owner, its main window or the panel is absent, or the drive number is out of range,
  // `drive` stays null. The present list is then empty and the desired list relies on the request
  // alone.
  AdapterWindow* panel = owner != nullptr && owner->owner != nullptr ? owner->owner->Panel() : nullptr;
  if (panel != nullptr && request.logicalDrive < kMaxLogicalDrives)
    drive = &panel->DisplayImage().logicalDrives[request.logicalDrive];

  ShowPrompt(this, "LDNO", Format("%d", request.logicalDrive + 1));
  ShowPrompt(this, "MODE", ReconstructionModeText(request.operation));
  ShowPrompt(this, "PHY_NO", Format("%d", request.driveCount));
  FillList(this, "PRESENT_LIST", PresentLayoutLines(drive));
  FillList(this, "DESIRED_LIST", DesiredLayoutLines(request, drive));
}

// The owner's pointer is cleared only while it still names this window, so a details window
// registered later is not forgotten by mistake.
ReconstructionDetailsWindow::~ReconstructionDetailsWindow() {
  if (owner != nullptr && owner->detailsWindow == this) owner->detailsWindow = nullptr;
}

EVENT_TYPE ReconstructionDetailsWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case KE_HELP:
      WinHelpA(hwnd, "RAID.HLP", HELP_CONTEXT, kDetailsHelpContext);
      return event.type;
    case EV_OK:
      // Both directions of the link are cut before Close. The destructor then finds no owner and
      // does not touch the progress window, which may be gone by the time the deletion takes
      // place.
      if (owner != nullptr && owner->detailsWindow == this) owner->detailsWindow = nullptr;
      owner = nullptr;
      // Closed by name rather than by a close event at the tail, which would close whatever
      // window is in front by then. Deleted once this event is done.
      if (WindowManager* windows = Windows()) windows->Close(this);
      return event.type;
    default:
      return UIW_WINDOW::Event(event);
  }
}
