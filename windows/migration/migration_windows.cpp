/*
 * Offers changes to an existing logical drive and queues the chosen one as a reconstruction. One
 * window changes level or stripe, the other adds or takes out a single drive; both copy the
 * drive's values with ReadDrive, narrow the choices by them and loop over NextAnswer until there
 * is something to send or the user leaves. Once attached, a window is discarded before the request
 * is queued, and after -1 or EV_CANCEL it must not be touched again. The second value and the
 * bytes of a request change their meaning with its kind, so each call must match the kind it
 * passes.
 */
#include "windows/migration/migration_windows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/requests/request_block.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/controls.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "windows/config/logical_drive_checks.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/logical_drives/window_helpers.h"
#include "windows/progress/operation_flows.h"

namespace {

constexpr int kHelpContext = 111;
// Negative because 0 is a real level.
constexpr int kNoLevel = -1;

// Reconstruction kinds of REQ_RECONSTRUCT.
constexpr int32_t kStripeChange = 0;
// The second value is the stripe index the drive keeps, and the single byte is the new level.
constexpr int32_t kLevelChange = 1;
// Here the second value is the new level; the bytes are the stripe and the index of the device
// that leaves.
constexpr int32_t kTakeDriveOut = 2;
constexpr int32_t kAddDrives = 3;

struct DriveValues {
  int level = 0;
  int s = 0;  // the stripe list index
  // 0x80 or 0, ready to be joined with a stripe index in one byte.
  uint8_t writeBit = 0;
  int state = 0;
  int columns = 0;
};

bool ReadDrive(AdapterWindow* panel, int d, DriveValues* v) {
  if (!panel || d < 0 || d >= kMaxLogicalDrives) return false;
  const LogicalDriveEntry& e = panel->DisplayImage().logicalDrives[static_cast<size_t>(d)];
  v->level = e.raidLevel;
  const int code = e.stripeCode & 0x7F;
  // Image codes count from 1, so code 8 becomes index 7. Code 0 also becomes 0, which keeps the
  // index from going negative.
  v->s = code <= 1 ? 0 : code - 1;
  v->writeBit = e.writePolicy ? 0x80 : 0;
  v->state = e.state;
  v->columns = e.columns;
  return true;
}

// The window is centred but not yet attached, so the callers can fill it first, and can drop it
// with a plain delete until they attach it.
UIW_WINDOW* BuildWindow(const char* name) {
  auto* window = new UIW_WINDOW(name);
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Center(window);
  StyleHelpPrompts(window);
  return window;
}

void Discard(UIW_WINDOW* window) {
  // An attached window leaves the manager before it is deleted, or the manager would keep a
  // dangling pointer.
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Remove(window);
  delete window;
}

// The next answer of a modal window among `codes`, the help key answered on the way. -1 when
// the window is gone (it is deleted) and EV_CANCEL when the user cancelled (it is discarded):
// the caller then only returns.
EVENT_TYPE NextAnswer(UIW_WINDOW* window, const EVENT_TYPE* codes, int count) {
  for (;;) {
    const EVENT_TYPE answer = RunModal(window, codes, count);
    if (answer == -1) {
      delete window;
      return answer;
    }
    // Both callers list KE_HELP among their codes, so help is answered here and the window stays
    // open.
    if (answer == KE_HELP) {
      ShowHelp(window, kHelpContext);
      continue;
    }
    if (answer == EV_CANCEL) Discard(window);
    return answer;
  }
}

// Queues the reconstruction with its parameter bytes; the icon's word and the pending drive
// are set first, since a start the adapter refuses clears them inside the queueing call.
void QueueReconstruction(AdapterWindow* panel, int d, int32_t kind, int32_t second, const std::vector<uint8_t>& bytes,
                         int pendingDevice) {
  AdapterPanelHost* host = panel->Host();
  RequestQueue* queue = host ? host->Queue() : nullptr;
  // Without a queue nothing is marked, so no icon or pending drive is left waiting for a request
  // that was not made.
  if (!queue) return;
  LogicalDriveButton* icon = panel->Icon(d);
  if (icon) icon->reconstructionWord = 1;
  // Stripe and level changes pass -1, as no single drive joins or leaves.
  if (pendingDevice >= 0) AddPendingDrive(d, pendingDevice);
  RequestBlock* block = NewRequestBlock();
  // The bytes are copied because the vector is a temporary of the calling line, while the block
  // keeps its pointer to them.
  uint8_t* data = NewRequestBuffer(bytes.size());
  std::copy(bytes.begin(), bytes.end(), data);
  block->data = data;
  block->owner = host->Window();
  block->context = queue;
  block->item = icon;
  queue->Enqueue(REQ_RECONSTRUCT, d, OnReconstructionStarted, block, kind, second);
}

UIW_BUTTON* RaidListItem(const char* text, uint16_t btFlags) {
  return new UIW_BUTTON(0, 0, 0, text, btFlags, WOF_MINICELL, nullptr, 0, nullptr);
}

}  // namespace

// Walks the drives column by column and returns the device index of the first failed one, or -1.
// The counts are held to the array sizes and references outside the channel and target range are
// skipped, since both are used as indexes.
int32_t FindFailedDriveOfLogicalDrive(AdapterWindow* panel, int logicalDrive) {
  if (!panel || logicalDrive < 0 || logicalDrive >= kMaxLogicalDrives) return -1;
  const ConfigImage& image = panel->DisplayImage();
  const LogicalDriveEntry& entry = image.logicalDrives[static_cast<size_t>(logicalDrive)];
  for (int c = 0; c < std::min<int>(entry.columns, kMaxColumns); ++c) {
    const SpanEntry& span = entry.spans[static_cast<size_t>(c)];
    for (int l = 0; l < std::min<int>(span.spanLevels, kMaxSpanLevels); ++l) {
      const DriveReference& r = span.drives[static_cast<size_t>(l)];
      if (r.channel >= kMaxChannels || r.target >= kTargetsPerChannel) continue;
      const int index = DeviceIndex(r.channel, r.target);
      if (image.devices[static_cast<size_t>(index)].state == DEV_FAILED) return index;
    }
  }
  return -1;
}

void ShowAdvancedLogicalDriveWindow(AdapterWindow* panel, int d) {
  DriveValues v;
  if (!ReadDrive(panel, d, &v)) return;
  UIW_WINDOW* window = BuildWindow("raidscrn.dat~ADVANCE_LOGICAL");
  char text[32];
  std::snprintf(text, sizeof text, "%d", d + 1);
  SetObjectText(window, "LDNO", text, 2);
  std::snprintf(text, sizeof text, "%d", v.level);
  SetObjectText(window, "RTYPE", text, 2);
  SelectListItem(window, "STRIPE_SIZE_LIST", v.s, 3);
  if (v.level == 3 && v.s != kStripeIndex64KB) {
    ShowRows(panel, 117, 118);
    // Not attached yet, so there is nothing to remove from the manager.
    delete window;
    return;
  }
  SetObjectText(window, "RSTATE", v.state == LD_OPTIMAL ? "Optimal" : v.state == LD_DEGRADED ? "Degraded" : "Fail", 2);

  // What the RAID list offers and the level each item stands for.
  int levels[2] = {kNoLevel, kNoLevel};
  // Item i of the list stands for levels[i], so both are extended together in `offer`. Two places
  // are enough: an optimal RAID 5 drive at 64 KB gives Raid 0 and Raid 3, levels {0, 3}, and the
  // other cases give fewer or as many.
  int offered = 0;
  bool degradedChange = false;
  int failed = -1;
  auto* combo = dynamic_cast<UIW_COMBO_BOX*>(window->Find("RAID_LIST_COMBO"));
  auto offer = [&](const char* itemText, int level) {
    if (combo) combo->Add(RaidListItem(itemText, 0x260));
    levels[offered++] = level;
  };
  if (v.state == LD_DEGRADED && v.level != 0) {
    // Without a failed member there is no drive to take out.
    failed = FindFailedDriveOfLogicalDrive(panel, d);
    if (failed >= 0) {
      offer("Raid 0", 0);
      degradedChange = true;
    }
  } else if (v.state == LD_OPTIMAL && v.level != 0) {
    offer("Raid 0", 0);
    if ((v.level == 3 || v.level == 5) && v.s == kStripeIndex64KB) {
      const int other = v.level == 3 ? 5 : 3;
      std::snprintf(text, sizeof text, "Raid %d", other);
      offer(text, other);
    }
  }
  if (offered == 0) {
    // This item has no level behind it; `offered` stays 0, and the test at EV_APPLY keeps it from
    // being read as a choice.
    if (combo) combo->Add(RaidListItem("Not Possible", 0x60));
    SetSelectable(window, "CHANGE_RAID", false);
  }
  SelectListItem(window, "RAID_LIST", 0, 3);
  SetSelectable(window, "CHANGE_STRIPE", false);
  SetSelectable(window, "STRIPE_SIZE", false);
  if (UI_WINDOW_OBJECT* stripe = window->Find("STRIPE_SIZE")) stripe->ChangeStatus(0, WOS_SELECTED);
  if (offered > 0) {
    SetMarked(window, "CHANGE_RAID", true);
    SetSelectable(window, "RAID_LIST_COMBO", true);
  } else {
    SetSelectable(window, "RAID_LIST_COMBO", false);
  }
  if (UI_WINDOW_OBJECT* list = window->Find("RAID_LIST")) list->QueryInfo(INFO_FLAGS_CHANGED, nullptr);

  // Attached last, so that the window first appears with its values and allowed choices in place.
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_APPLY, EV_CANCEL, CFGWIN_CHOOSE_STRIPE_CHANGE, CFGWIN_CHOOSE_RAID_CHANGE,
                                          KE_HELP};
  for (;;) {
    const EVENT_TYPE answer = NextAnswer(window, kCodes, 5);
    if (answer == -1 || answer == EV_CANCEL) return;
    if (answer == CFGWIN_CHOOSE_STRIPE_CHANGE || answer == CFGWIN_CHOOSE_RAID_CHANGE) {
      const bool stripe = answer == CFGWIN_CHOOSE_STRIPE_CHANGE;
      // Opens one list and shuts the other; the level list stays shut when no level is offered.
      SetSelectable(window, "RAID_LIST_COMBO", !stripe && offered > 0);
      SetSelectable(window, "STRIPE_SIZE", stripe);
      continue;
    }
    // EV_APPLY.
    if (IsMarked(window, "CHANGE_STRIPE")) {
      const int n = GetListSelection(window, "STRIPE_SIZE_LIST", 1);
      if (n < 0 || n > 8) continue;  // no stripe chosen: nothing to send
      // The same stripe needs no reconstruction, so the window just closes.
      if (n == v.s) {
        Discard(window);
        return;
      }
      if (v.level == 3 && n != kStripeIndex64KB) {
        ShowRows(panel, 108);
        continue;
      }
      Discard(window);
      // The second value is the old index and the byte the new one: from 64 to 128 KB they are 7
      // and 8.
      QueueReconstruction(panel, d, kStripeChange, v.s, {static_cast<uint8_t>(n)}, -1);
      return;
    }
    if (IsMarked(window, "CHANGE_RAID") && offered > 0) {
      const int item = GetListSelection(window, "RAID_LIST", 1);
      if (item < 0 || item >= offered) continue;
      const int level = levels[item];
      if (level == 3 && v.s != kStripeIndex64KB) {
        ShowRows(panel, 108);
        continue;
      }
      Discard(window);
      // A degraded drive goes to RAID 0 by giving up its failed member, so that device is named in
      // the bytes and marked as pending. `failed` is a valid index here, because degradedChange is
      // set only after one was found.
      if (degradedChange) {
        QueueReconstruction(panel, d, kTakeDriveOut, level,
                            {static_cast<uint8_t>(v.s), static_cast<uint8_t>(failed & 0xFF)}, failed);
      } else {
        QueueReconstruction(panel, d, kLevelChange, v.s, {static_cast<uint8_t>(level)}, -1);
      }
      return;
    }
    Discard(window);  // nothing chosen: nothing to do
    return;
  }
}

void ShowRaidTypeInputWindow(AdapterWindow* panel, int channel, int target, int d, int mode) {
  if (!panel || channel < 0 || channel >= kMaxChannels || target < 0 || target >= kTargetsPerChannel) return;
  // -1 asks for the logical drive to be found from the disk; a disk in none ends at the range test
  // below.
  if (d == -1) d = panel->FindLogicalDriveOfDrive(channel, target);
  if (d < 0 || d >= kMaxLogicalDrives) return;
  if (LogicalDriveHasOwnDrives(panel->DisplayImage(), d) == 0) {
    ShowRows(panel, 111);
    return;
  }
  DriveValues v;
  // The result is not tested because the panel and the range of `d` were checked above.
  ReadDrive(panel, d, &v);
  UIW_WINDOW* window = BuildWindow("raidscrn.dat~RAIDTYPE_INPUT");
  char text[32];
  std::snprintf(text, sizeof text, "Logical Drive %d", d + 1);
  SetObjectText(window, "LDNUMBER", text, 2);
  SelectListItem(window, "STRIPE_SIZE_LIST", v.s, 3);
  SetSelectable(window, "STRIPE_SIZE", false);
  if (v.level == 3 && v.s != kStripeIndex64KB) {
    ShowRows(panel, 117, 118);
    delete window;
    return;
  }
  // Taking a drive out leaves RAID 0 as the sole choice.
  if (mode != RAIDTYPE_ADD_DRIVE) {
    for (const char* name : {"RAID_ONE", "RAID_THREE", "RAID_FIVE"}) {
      SetSelectable(window, name, false);
      SetMarked(window, name, false);
    }
    SetMarked(window, "RAID_ZERO", true);
  } else {
    // `columns` is the width before the new drive. One column grows to two, which allows RAID 1;
    // two or more grow to at least three, which allows RAID 3 and 5.
    if (v.columns != 1) SetSelectable(window, "RAID_ONE", false);
    if (v.columns < 2) {
      SetSelectable(window, "RAID_FIVE", false);
      SetSelectable(window, "RAID_THREE", false);
    }
  }
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_APPLY, EV_CANCEL, KE_HELP};
  static constexpr struct {
    const char* name;
    int level;
  } kButtons[] = {{"RAID_ZERO", 0}, {"RAID_ONE", 1}, {"RAID_THREE", 3}, {"RAID_FIVE", 5}};
  for (;;) {
    const EVENT_TYPE answer = NextAnswer(window, kCodes, 3);
    if (answer == -1 || answer == EV_CANCEL) return;
    // EV_APPLY: the first marked button that may be chosen gives the level.
    int level = kNoLevel;
    for (const auto& button : kButtons) {
      UI_WINDOW_OBJECT* object = window->Find(button.name);
      // The mark alone is not enough: when a drive is added, the buttons ruled out above are made
      // non-selectable but keep any mark they had.
      if (object && object->IsSelectable() && (object->woStatus & WOS_SELECTED)) {
        level = button.level;
        break;
      }
    }
    const int n = GetListSelection(window, "STRIPE_SIZE_LIST", 1);
    if (level == kNoLevel || n < 0 || n > 8) continue;  // nothing to send: the window stays
    if (level == 3 && n != kStripeIndex64KB) {
      ShowRows(panel, 108);
      continue;
    }
    Discard(window);
    const int device = DeviceIndex(channel, target);
    // Write policy and stripe share a byte: write back at 64 KB gives 0x80 | 7 = 0x87.
    const uint8_t stripe = static_cast<uint8_t>(v.writeBit | n);
    if (mode != RAIDTYPE_ADD_DRIVE)
      QueueReconstruction(panel, d, kTakeDriveOut, level, {stripe, static_cast<uint8_t>(device)}, device);
    else
      QueueReconstruction(panel, d, kAddDrives, level, {stripe, 1, static_cast<uint8_t>(device)}, device);
    return;
  }
}
