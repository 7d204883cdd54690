/*
 * Collects disks clicked in the channel lists as additions to one logical drive and hands the
 * choice back as an event. The constructor takes the drive's level and column count from the
 * display image, and each accepted click changes the pick arrays and `members` together, after
 * which FillRaidTypes works out the levels again. The image is read but not written, so a pick
 * exists nowhere but in this object. OK and Cancel end in Finish, and the result fields must be
 * complete by then, because the receiver gets a pointer to the window, not a copy.
 */
#include "windows/logical_drives/logical_drive_definition_window.h"

#include <cstdio>
#include <cstring>

#include "engine/config/config_arithmetic.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/config/logical_drive_checks.h"
#include "windows/properties/physical_drive_properties.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/logical_drives/window_helpers.h"

namespace {

// The channel buttons stand one text line above the lists (a kit button is a line high), so
// that they leave the lists' first row in view.
constexpr ChannelBandLayout kBand{57, 67, {{345, 0, 0}, {200, 425, 0}, {100, 327, 564}}};
constexpr int kLevelOfEntry[4] = {0, 1, 3, 5};
constexpr int kHelpContext = 111;

const char* ReadPolicyText(int policy) {
  switch (policy) {
    case 0: return "Read Ahead";
    case 1: return "No Read Ahead";
    case 2: return "Adaptive Read Ahead";
    default: return "?";
  }
}

}  // namespace

LogicalDriveDefinitionWindow::LogicalDriveDefinitionWindow(const char* screenName, AdapterWindow* panel, int drive)
    : UIW_WINDOW(screenName), logicalDrive(drive), panel_(panel) {
  // The main window reads the result after the window has left the screen, then deletes it.
  woAdvancedFlags |= WOAF_NO_DESTROY;
  StyleHelpPrompts(this);
  if (Windows()) Windows()->Center(this);
  // -1 marks an unused slot. Slots 0 to picked - 1 are in use without gaps, and a channel and its
  // target share an index.
  pickedChannel.fill(-1);
  pickedTarget.fill(-1);

  AddChannelBand(this, panel_, kBand);
  if (panel_) {
    panel_->CommitArrays(COMMIT_LABELS);
    FillChannelLists(panel_, 0, this, nullptr, CHANNEL_LIST_DEFINITION);
  }
  UpdateWindowChannelIcons(panel_, this);

  char text[32];
  std::snprintf(text, sizeof text, "  LD%d", logicalDrive + 1);
  SetObjectText(this, "LOGICALID", text, 2);
  StyleHelpPrompts(this);

  const LogicalDriveEntry* entry = Entry();
  raidLevel = entry ? entry->raidLevel : 0;
  // Counts the existing columns and later the picks too: a drive of 3 columns with 2 picks has 5
  // members, and both the level rules and the column limit work on that sum.
  members = entry ? entry->columns : 0;
  picked = 0;

  SetObjectText(this, "SERVERID", ServerNameOf(panel_).c_str(), 2);
  SetObjectText(this, "ADAPTERID", panel_ ? panel_->AdapterName() : "", 2);

  raidCombo_ = dynamic_cast<UIW_COMBO_BOX*>(Find("RAID_TYPE"));
  if (raidCombo_) {
    // The entries are remembered while the combo box still holds the loaded set. FillRaidTypes
    // later takes some out, and a walk of the list would then miss them.
    ObjectList& items = raidCombo_->list.children;
    size_t i = 0;
    for (ListElement* e = items.First(); e && i < raidEntries_.size(); e = e->Next())
      raidEntries_[i++] = static_cast<UI_WINDOW_OBJECT*>(e);
  }
  ShowCurrentSettings(logicalDrive);
  SetPromptStyle(Find("DEVICE_STATUSLINE"), 4);
  StyleHelpPrompts(this);
}

LogicalDriveDefinitionWindow::~LogicalDriveDefinitionWindow() {
  // The four entries are the window's whether the combo box holds them or not.
  for (UI_WINDOW_OBJECT*& entry : raidEntries_) {
    if (!entry) continue;
    // Taken out before the delete, so that the combo box is not left with a pointer to freed
    // memory.
    if (raidCombo_ && InCombo(entry)) raidCombo_->Subtract(entry);
    delete entry;
    entry = nullptr;
  }
}

const LogicalDriveEntry* LogicalDriveDefinitionWindow::Entry() const {
  if (!panel_ || logicalDrive < 0 || logicalDrive >= kMaxLogicalDrives) return nullptr;
  return &panel_->DisplayImage().logicalDrives[static_cast<size_t>(logicalDrive)];
}

bool LogicalDriveDefinitionWindow::InCombo(const UI_WINDOW_OBJECT* entry) const {
  if (!raidCombo_) return false;
  for (ListElement* e = raidCombo_->list.children.First(); e; e = e->Next())
    if (e == entry) return true;
  return false;
}

// Takes out the entries and puts the allowed ones back in index order, so the levels stay in
// rising order whatever was offered before.
void LogicalDriveDefinitionWindow::FillRaidTypes() {
  if (!raidCombo_) return;
  // The level chosen so far stays chosen while it is still offered.
  const int kept = SelectedRaidLevel() >= 0 ? SelectedRaidLevel() : raidLevel;
  // The level had to be read before this loop: SelectedRaidLevel ignores entries outside the combo
  // box and would return -1 afterwards.
  for (UI_WINDOW_OBJECT* entry : raidEntries_)
    if (entry && InCombo(entry)) raidCombo_->Subtract(entry);
  // Three members give RAID 0, 3 and 5 at a 64 KB stripe but RAID 0 and 5 at 32 KB; two members
  // give RAID 0 and 1.
  bool offered[4] = {true, members == 2, members > 2 && SelectedStripeKB() == 64, members > 2};
  for (int i = 0; i < 4; ++i)
    if (offered[i] && raidEntries_[static_cast<size_t>(i)]) raidCombo_->Add(raidEntries_[static_cast<size_t>(i)]);

  // What is chosen: the kept level when offered, else RAID 1 at two members, RAID 5 above,
  // RAID 0 at one.
  int choice = -1;
  for (int i = 0; i < 4; ++i)
    if (offered[i] && kLevelOfEntry[i] == kept) choice = i;
  // A two-member RAID 1 drive that gains a third disk lands here: level 1 is no longer offered, so
  // the choice becomes 3, the index of RAID 5.
  if (choice < 0) choice = members == 2 ? 1 : members > 2 ? 3 : 0;
  for (int i = 0; i < 4; ++i) {
    UI_WINDOW_OBJECT* entry = raidEntries_[static_cast<size_t>(i)];
    if (!entry) continue;
    if (i == choice)
      entry->woStatus |= WOS_CURRENT | WOS_SELECTED;
    else
      entry->woStatus &= static_cast<uint16_t>(~(WOS_CURRENT | WOS_SELECTED));
  }
  raidCombo_->QueryInfo(INFO_FLAGS_CHANGED, nullptr);
  raidCombo_->Redisplay();
}

int LogicalDriveDefinitionWindow::SelectedRaidLevel() const {
  for (size_t i = 0; i < raidEntries_.size(); ++i) {
    const UI_WINDOW_OBJECT* entry = raidEntries_[i];
    if (entry && InCombo(entry) && (entry->woStatus & WOS_CURRENT)) return kLevelOfEntry[i];
  }
  return -1;
}

int LogicalDriveDefinitionWindow::SelectedStripeKB() const {
  const int index = GetListSelection(const_cast<LogicalDriveDefinitionWindow*>(this), "STRIPE_SIZE_LIST", 1);
  // Index 7 gives 64. Index 0 gives 0, so a caller must test for a negative value, not for zero.
  return index >= 0 && index < 9 ? kStripeKBByIndex[index] : -1;
}

void LogicalDriveDefinitionWindow::ShowCurrentSettings(int drive) {
  if (!panel_ || drive < 0 || drive >= kMaxLogicalDrives) return;
  const LogicalDriveEntry& entry = panel_->DisplayImage().logicalDrives[static_cast<size_t>(drive)];
  // The level's entry among those the combo box holds.
  int position = 0;
  // The position counts held entries alone: with RAID 0, 3 and 5 in the combo box, RAID 5 is at 2
  // although its index is 3. A level that is not held selects nothing.
  for (size_t i = 0; i < raidEntries_.size(); ++i) {
    if (!raidEntries_[i] || !InCombo(raidEntries_[i])) continue;
    if (kLevelOfEntry[i] == entry.raidLevel) SelectListItem(this, "RAID_TYPE_LIST", position, 3);
    ++position;
  }
  // The mask drops the top bit; code 8 then becomes index 7, which is 64 KB.
  SelectListItem(this, "STRIPE_SIZE_LIST", StripeIndexOfCode(entry.stripeCode & 0x7F), 3);
  char text[48];
  std::snprintf(text, sizeof text, "%ld MB", static_cast<long>(LogicalDriveSizeMB(entry)));
  SetObjectText(this, "SIZE", text, 2);
  std::snprintf(text, sizeof text, "Write %s", entry.writePolicy ? "Back" : "Thru");
  SetObjectText(this, "WRITE_POLICY", text, 2);
  SetObjectText(this, "READ_POLICY", ReadPolicyText(entry.readPolicy), 2);
  SetObjectText(this, "CACHE_POLICY", entry.cachePolicy == 1 ? "Cached I/O" : entry.cachePolicy == 0 ? "Direct I/O" : "?",
                2);
}

int LogicalDriveDefinitionWindow::PickedIndex(int channel, int target) const {
  for (int i = 0; i < picked; ++i)
    if (pickedChannel[static_cast<size_t>(i)] == channel && pickedTarget[static_cast<size_t>(i)] == target) return i;
  return -1;
}

// A click on a picked disk takes it back; otherwise the disk is added if a column is free and it
// fits. Refusals return before anything has changed, so counts, arrays and row picture stay in
// step.
void LogicalDriveDefinitionWindow::ClickRow(UI_WINDOW_OBJECT* row) {
  int channel = -1, target = -1;
  DeviceItem* item = RowDeviceItem(panel_, row, &channel, &target);
  if (!item || item->kind != DEV_KIND_DISK) return;
  const int at = PickedIndex(channel, target);
  if (at >= 0) {
    // Lowered first, so that `picked` is now the index of the last pick. With three picks and the
    // first taken back it becomes 2: slot 2 is copied to slot 0 and then cleared.
    --picked;
    --members;
    SetRowPicture(row, "batchdrv");
    // The last picked drive moves into the freed place.
    pickedChannel[static_cast<size_t>(at)] = pickedChannel[static_cast<size_t>(picked)];
    pickedTarget[static_cast<size_t>(at)] = pickedTarget[static_cast<size_t>(picked)];
    pickedChannel[static_cast<size_t>(picked)] = -1;
    pickedTarget[static_cast<size_t>(picked)] = -1;
    if (picked == 0) {
      SetSelectable(raidCombo_, false);
      // Refilled before the settings are shown, because ShowCurrentSettings can select a level
      // only while the combo box holds it.
      FillRaidTypes();
      ShowCurrentSettings(logicalDrive);
      raidLevel = Entry() ? Entry()->raidLevel : 0;
      return;
    }
  } else {
    if (members >= kMaxColumns) {
      ShowRows(panel_, 88, 89);
      return;
    }
    if (!panel_ || DriveFitsLogicalDrive(panel_->DisplayImage(), logicalDrive, channel, target) == 0) {
      ShowRows(panel_, 110);
      return;
    }
    pickedChannel[static_cast<size_t>(picked)] = channel;
    pickedTarget[static_cast<size_t>(picked)] = target;
    ++picked;
    ++members;
    SetRowPicture(row, "choosed");
    if (picked == 1) SetSelectable(raidCombo_, true);
  }
  FillRaidTypes();
  if (SelectedRaidLevel() >= 0) raidLevel = SelectedRaidLevel();
}

void LogicalDriveDefinitionWindow::Finish(RAW_CODE result) { FinishOnce(&finished_, this, EV_LD_DEFINED, result); }

EVENT_TYPE LogicalDriveDefinitionWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_ITEM_CLICKED:
      ClickRow(static_cast<UI_WINDOW_OBJECT*>(event.data));
      return event.type;
    case EV_RAID_TYPE_CHANGED:
      FillRaidTypes();
      if (SelectedRaidLevel() >= 0) raidLevel = SelectedRaidLevel();
      return event.type;
    case EV_OK:
    case EV_APPLY: {
      // With nothing picked, EV_OK to the message returns to the window and another answer
      // cancels. The cancel case sees `picked` at 0 and so does not ask a second time.
      if (picked == 0) {
        if (ShowRows(panel_, 116, -1, EV_CANCEL) == EV_OK) return event.type;
        return Event(UI_EVENT(EV_CANCEL));
      }
      const int level = SelectedRaidLevel();
      const int stripe = GetListSelection(this, "STRIPE_SIZE_LIST", 1);
      // Only what the window shows is queued: an offered level and a listed stripe.
      if (level < 0 || stripe < 0 || stripe > 8) return event.type;
      raidLevel = level;
      // Tested again although FillRaidTypes offers RAID 3 at 64 KB alone, because the stripe list
      // may have been changed since the last refill.
      if (raidLevel == 3 && SelectedStripeKB() != 64) {
        ShowRows(panel_, 108);
        return event.type;
      }
      stripeIndex = stripe;
      Finish(EV_OK);
      return event.type;
    }
    case EV_CANCEL:
      if (picked > 0 && ShowRows(panel_, 87, -1, EV_CANCEL) != EV_OK) return event.type;
      picked = 0;
      Finish(EV_CANCEL);
      return event.type;
    case EV_CONFIG_CHANGED_NOTICE:
      // The picks were tested against the configuration before the change, so they are dropped
      // without the question that Cancel asks.
      picked = 0;
      ShowRows(panel_, 81, 82);
      Finish(EV_CANCEL);
      return event.type;
    case EV_DEVICE_PROPERTY:
    case EV_DEVICE_HOVER:
    case EV_DEVICE_LEAVE:
      StatusLineEvent(event);
      return event.type;
    default:
      return CloseHelpOrKitEvent(this, event, kHelpContext);
  }
}

void LogicalDriveDefinitionWindow::StatusLineEvent(const UI_EVENT& event) { DeviceStatusLineEvent(this, panel_, event); }

EVENT_TYPE LogicalDriveDefinitionWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  UIW_WINDOW::DrawItem(event, ccode);
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!context || !context->dc) return 1;
  const RECT& r = context->client;
  const COLORREF dark = WindowsDisplay::Colour(0);
  const COLORREF light = WindowsDisplay::Colour(7);
  auto sunken = [&](int left, int top, int right, int bottom) {
    kitdraw::Line(context->dc, left, top, right, top, dark);
    kitdraw::Line(context->dc, left, top, left, bottom, dark);
    kitdraw::Line(context->dc, left, bottom, right + 1, bottom, light);
    kitdraw::Line(context->dc, right, top, right, bottom, light);
  };
  const int x = r.left;
  const int y = r.top;
  sunken(x + 80, y + 48, x + 570, y + 119);
  // The lower edge follows the client height: with the client's bottom at 480 the frame ends at
  // 361.
  sunken(x + 30, y + 125, x + 571, r.bottom - 119);
  return 1;
}
