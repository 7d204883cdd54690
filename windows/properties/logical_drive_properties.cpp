/*
 * Steps through the logical drives of the display image in one modal window. The summary table and
 * the RAID descriptions are prepared once before the loop, while each pass refills all fields and
 * reads the shown drive's partition table again. Drives that exist only in the display image are
 * included, but no partition table is read for them.
 */
#include "windows/properties/logical_drive_properties.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/requests/adapter_queries.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"
#include "windows/properties/logical_drive_summary.h"
#include "windows/properties/property_texts.h"
#include "windows/properties/property_window_frame.h"

namespace {

constexpr ULONG_PTR kLogicalDriveHelpContext = 38;

std::string Number(long long value) { return std::to_string(value); }

// Gives an empty string when there is no main window or it has no server combo box, so the field
// is blank rather than an error.
const char* ServerName() {
  MainWindow* main = Shell().MainWindowInstance;
  ServerComboBox* combo = main ? main->ServerCombo() : nullptr;
  return combo ? combo->CurrentName() : "";
}

// What the drive holds in its block 0: read only for a drive the adapter has.
PartitionTableState ReadPartitions(AdapterWindow& panel, int logicalDrive, std::vector<PartitionEntry>* rows) {
  rows->clear();
  // A number at or beyond the adapter's own count belongs to a drive not yet saved there. With two
  // drives on the adapter, index 2 is such a drive and no read is sent.
  if (logicalDrive >= panel.AdapterImage().logicalDriveCount)
    return PartitionTableState::kNotOnAdapter;
  // Only kFailed is reported as a failed read; every other result counts as read, and `rows` holds
  // whatever was found.
  return ReadPartitionTable(logicalDrive, rows) == PartitionReadResult::kFailed ? PartitionTableState::kReadFailed
                                                                                : PartitionTableState::kRead;
}

void Fill(UIW_WINDOW* window, AdapterWindow* panel, int ld, const LogicalDriveSummaryTable& summary,
          const std::vector<std::string>& descriptions) {
  // The row holds the condensed values such as size and level, while the image entry supplies the
  // column and span counts that the row does not carry. Both are indexed by the same 0-based
  // number.
  const LogicalDriveSummaryRow& row = summary.rows[static_cast<size_t>(ld)];
  const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(ld)];
  std::vector<PartitionEntry> partitions;
  const PartitionTableState state = ReadPartitions(*panel, ld, &partitions);
  FillListRows(window, "PARTITION_INFO", PartitionLines(state, partitions, row.sizeMb));

  ShowValue(window, "DRIVE_STATE", LogicalDriveStateText(row.state));
  ShowValue(window, "NUM_STRIPES", Number(entry.columns));
  // The span count is taken from the first column and stands for the whole drive.
  ShowValue(window, "NUM_SPANS", Number(entry.spans[0].spanLevels));
  ShowValue(window, "LOGICAL_NUM", Number(ld + 1));
  ShowValue(window, "DRIVE_SIZE", Number(row.sizeMb));
  ShowValue(window, "STRIPE_TYPE", StripeText(row.stripeByte));
  char level[16];
  std::snprintf(level, sizeof level, "RAID %d", row.raidLevel);
  ShowValue(window, "RAID_TYPE", level);
  // A level without a description gives an index outside the pieces. The text is then emptied, so
  // the description of the drive shown before does not stay behind.
  const int piece = RaidDescriptionIndex(row.raidLevel);
  if (UI_WINDOW_OBJECT* text = window->Find("RAID_TYPE_DESC"))
    text->SetText(piece >= 0 && piece < static_cast<int>(descriptions.size()) ? descriptions[piece].c_str() : "");
  // The same byte feeds the stripe and the write policy: 0x87 is write back in bit 7 and stripe
  // code 7 in the rest.
  ShowValue(window, "WRITE_TYPE", WritePolicyText(row.stripeByte));
  ShowValue(window, "READ_POLICY", ReadPolicyText(row.readPolicy));
  ShowValue(window, "CACHE_POLICY", CachePolicyText(row.cachePolicy));
  ShowValue(window, "ADAPTER_ID", panel->AdapterName());
  ShowValue(window, "SERVER_ID", ServerName());
}

}  // namespace

void ShowLogicalDriveProperties(AdapterWindow* panel, int logicalDrive) {
  if (panel == nullptr) return;
  // Drives defined in the display image and not yet saved are shown too.
  const int count = std::min(kMaxLogicalDrives, std::max<int>(panel->LogicalDriveCount(),
                                                               panel->DisplayImage().logicalDriveCount));
  // This also covers a panel without logical drives, as a count of 0 rejects every index before a
  // window is built.
  if (logicalDrive < 0 || logicalDrive >= count) return;
  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~LOGICAL_PROPERTIES");
  LogicalDriveSummaryTable summary;
  LogicalDriveSummary(panel->DisplayImage(), count, &summary);
  // The screen's prompt initially holds all the descriptions in one text. It has to be split
  // before the first Fill, which overwrites the prompt with a single piece.
  const UI_WINDOW_OBJECT* descriptionText = window->Find("RAID_TYPE_DESC");
  const std::vector<std::string> descriptions = SplitRaidDescriptions(descriptionText ? descriptionText->Text() : "");
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(window);

  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_PREVIOUS, EV_NEXT, KE_HELP};
  int ld = logicalDrive;
  for (;;) {
    Fill(window, panel, ld, summary, descriptions);
    if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
    // Each code but EV_OK and -1 leads to another Fill, so returning from Help or pressing Next on
    // the last drive also reads the partition table again.
    const EVENT_TYPE code = RunModal(window, kCodes, 4);
    if (code == EV_PREVIOUS && ld > 0) --ld;
    else if (code == EV_NEXT && ld < count - 1) ++ld;
    else if (code == KE_HELP) {
      // The main window's handle is preferred for the help call; without a host or main window the
      // property window serves.
      UIW_WINDOW* main = panel->Host() ? panel->Host()->Window() : nullptr;
      WinHelpA(main ? main->hwnd : window->hwnd, "RAID.HLP", HELP_CONTEXT, kLogicalDriveHelpContext);
    } else if (code == EV_OK || code == -1) {
      break;
    }
  }
  EndPropertyWindow(window);
}
