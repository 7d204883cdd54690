/*
 * Creates new arrays from disks the user clicks, with one logical drive on each array. A click
 * reaches PickDrive, which writes the disk at once into the panel's display image and edit arrays;
 * Apply then completes the array with its level, stripe and policies and moves on to the next one.
 * members_, smallestMember_ and driveSize_ describe the unfinished array alone and go back to zero
 * when it is applied or discarded. OK first settles an unfinished array, while a confirmed Cancel
 * clears what was added since the window opened. Both end in Finish, which acts once.
 */
#include "windows/logical_drives/array_logical_drive_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kit/display.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/pending_drives.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/properties/physical_drive_properties.h"
#include "windows/logical_drives/window_helpers.h"

namespace {

constexpr ChannelBandLayout kBand{18, 30, {{372, 0, 0}, {200, 425, 0}, {100, 327, 564}}};
constexpr int kHelpContext = 76;
// The order is that of the entries in RAID_TYPE_LIST: ReadFields turns an entry into a level and
// LevelEntry turns it back, so entry 2 is level 3. kStripeKB does the same for STRIPE_SIZE_LIST.
constexpr int kLevels[4] = {0, 1, 3, 5};
constexpr int kStripeKB[7] = {2, 4, 8, 16, 32, 64, 128};
constexpr int kDefaultStripeEntry = 2;  // 8 KB, the engine's default stripe

int LevelEntry(int level) {
  for (int i = 0; i < 4; ++i)
    if (kLevels[i] == level) return i;
  return -1;
}

}  // namespace

ArrayLogicalDriveWindow::ArrayLogicalDriveWindow(const char* screenName, AdapterWindow* panel)
    : UIW_WINDOW(screenName), panel_(panel) {
  StyleHelpPrompts(this);
  if (Windows()) Windows()->Center(this);
  if (panel_) {
    // The start values mark where this window's work begins, and TakeBackWork clears from there
    // on. With two logical drives present both drive values are 2, and the label below reads
    // "LD3".
    startDrive_ = currentDrive_ = std::clamp(panel_->LogicalDriveCount(), 0, kMaxLogicalDrives);
    startArray_ = currentArray_ = std::clamp<int>(static_cast<int>(panel_->EditArrays().count), 0, kMaxArrays);
  }
  AddChannelBand(this, panel_, kBand);
  if (panel_) {
    savedImage_ = panel_->DisplayImage();
    savedArrays_ = panel_->EditArrays();
    panel_->CommitArrays(COMMIT_LABELS);
    FillChannelLists(panel_, 0, this, ArrayLogicalDriveMemberCallback, CHANNEL_LIST_CREATION);
  }
  UpdateWindowChannelIcons(panel_, this);

  char text[32];
  std::snprintf(text, sizeof text, "  LD%d", currentDrive_ + 1);
  SetObjectText(this, "LOGICALID", text, 2);
  SetObjectText(this, "ADAPTER_ID", panel_ ? panel_->AdapterName() : "", 2);
  SetObjectText(this, "SERVER_ID", ServerNameOf(panel_).c_str(), 2);
  SetPromptStyle(Find("DEVICE_STATUSLINE"), 4);
  SetSelectable(this, "RAID_TYPE", false);
  params_ = LogicalDriveParams{0, kParamDefault, kParamDefault, kParamDefault, kParamDefault, 0, 0};
  SelectListItem(this, "RAID_TYPE_LIST", 0, 3);
  // Entry 1 is read back as writePolicy 0, because ReadFields turns this list's order round.
  SelectListItem(this, "WRITE_POLICY_LIST", 1, 3);
  SelectListItem(this, "READ_POLICY_LIST", 0, 3);
  SelectListItem(this, "CACHE_POLICY_LIST", 0, 3);
  // A stripe is always chosen, so that no array is completed without a stripe code.
  SelectListItem(this, "STRIPE_SIZE_LIST", kDefaultStripeEntry, 3);
  // A full table leaves no place for another array or drive, so the window opens with its input
  // switched off.
  if (currentDrive_ >= kMaxLogicalDrives || currentArray_ >= kMaxArrays) DisableInput(0);
}

ArrayLogicalDriveWindow::~ArrayLogicalDriveWindow() = default;

void ArrayLogicalDriveWindow::ReadFields() {
  const int level = GetListSelection(this, "RAID_TYPE_LIST", 1);
  // A selection outside the table leaves the earlier value in params_, and the same holds for the
  // other lists.
  if (level >= 0 && level < 4) params_.raidLevel = kLevels[level];
  const int stripe = GetListSelection(this, "STRIPE_SIZE_LIST", 1);
  if (stripe >= 0 && stripe < 7) params_.stripeSizeKB = kStripeKB[stripe];
  const int write = GetListSelection(this, "WRITE_POLICY_LIST", 1);
  if (write == 0 || write == 1) params_.writePolicy = write == 0 ? 1 : 0;
  const int read = GetListSelection(this, "READ_POLICY_LIST", 1);
  if (read >= 0) params_.readPolicy = read;
  const int cache = GetListSelection(this, "CACHE_POLICY_LIST", 1);
  if (cache >= 0) params_.cachePolicy = cache;
  params_.spanArrays = 0;
  params_.sizeMB = static_cast<int32_t>(NumberFieldValue(this, "DRIVE_SIZE"));
}

void ArrayLogicalDriveWindow::DisableInput(int firstChannel) {
  SetSelectable(this, "APPLY", false);
  // Channels below firstChannel keep their rows selectable; 0 locks them all. A channel without a
  // list on the screen is passed over.
  for (int c = firstChannel; c < ChannelsInUse(); ++c) {
    auto* list = dynamic_cast<UIW_VT_LIST*>(Find(("CHANNELVT_" + std::to_string(c)).c_str()));
    if (!list) continue;
    for (size_t r = 0; r < list->ItemCount(); ++r) SetSelectable(list->Item(r), false);
  }
  for (const char* name : {"RAID_TYPE", "STRIPE_SIZE", "WRITE_POLICY", "READ_POLICY", "CACHE_POLICY"})
    SetSelectable(this, name, false);
  SetNumberField(this, "DRIVE_SIZE", 0);
}

uint32_t ArrayLogicalDriveWindow::ComputeDriveSize() const {
  if (members_ <= 0) return 0;
  // Every level but 0 gives up one member's room for the copy or the parity. Three members of
  // 8388608 sectors are 4096 MB each, which makes 12288 MB at level 0 and 8192 MB at level 5.
  const uint64_t data = params_.raidLevel == 0 ? members_ : members_ - 1;
  // 2048 sectors make one MB. Dividing first rounds each member down to whole MB before they are
  // added up.
  return static_cast<uint32_t>(smallestMember_ / 2048 * data);
}

void ArrayLogicalDriveWindow::ShowLevel(int level) {
  params_.raidLevel = level;
  // The list has to follow params_, since the next ReadFields takes the level from the list again.
  SelectListItem(this, "RAID_TYPE_LIST", LevelEntry(level), 3);
  if (UI_WINDOW_OBJECT* combo = Find("RAID_TYPE")) combo->Redisplay();
}

void ArrayLogicalDriveWindow::PickDrive(UI_WINDOW_OBJECT* row) {
  if (!panel_ || finished_ || currentDrive_ >= kMaxLogicalDrives || currentArray_ >= kMaxArrays) return;
  if (members_ >= kMaxColumns) {
    ShowRows(panel_, 9);
    return;
  }
  int channel = -1, target = -1;
  DeviceItem* item = RowDeviceItem(panel_, row, &channel, &target);
  // Only rows of disks with an entry go further; a click on another device is ignored without a
  // message.
  if (!item || item->kind != DEV_KIND_DISK || !item->entry) return;
  // A disk that is already pending cannot be taken a second time.
  if (FindPendingDrive(channel, target)) {
    ShowRows(panel_, 90);
    return;
  }
  const uint32_t size = item->entry->size;
  lastDriveSize_ = size;
  // Asked before anything is written to the image or the arrays, so a refusal leaves the array as
  // it was. Zero means that there is no member yet to compare with.
  if (smallestMember_ != 0 && smallestMember_ != size && ShowRows(panel_, 29, -1, EV_CANCEL) != EV_OK) return;
  // The smallest disk sets the share used of every member: 4000 and then 3000 sectors count as
  // 3000 each.
  smallestMember_ = smallestMember_ == 0 ? size : std::min(smallestMember_, size);

  if (auto* button = dynamic_cast<UIW_BUTTON*>(row)) {
    // The member callback acts only on a row whose value is EV_ITEM_CLICKED, so clearing it uses
    // up this click.
    button->value = 0;
    char text[32];
    // Arrays and members are shown counting from 1: target 3 as the second member of the first
    // array reads "(3)A1-2".
    std::snprintf(text, sizeof text, "(%d)A%d-%d", target, currentArray_ + 1, members_ + 1);
    button->SetText(text);
    std::snprintf(text, sizeof text, "Ready_%d_0", currentArray_);
    SetRowPicture(button, text);
  }

  ConfigImage& display = panel_->DisplayImage();
  // The count includes the unfinished drive already; DiscardUnfinished takes it off again.
  display.logicalDriveCount = static_cast<uint8_t>(currentDrive_ + 1);
  LogicalDriveEntry& drive = display.logicalDrives[static_cast<size_t>(currentDrive_)];
  drive.columns = static_cast<uint8_t>(members_ + 1);
  // members_ is still the old count here and so the index of the new column. It must not be raised
  // before the array record below is written as well.
  SpanEntry& column = drive.spans[static_cast<size_t>(members_)];
  column.spanLevels = 1;
  column.drives[0] = DriveReference{static_cast<uint8_t>(channel), static_cast<uint8_t>(target), 0, 0};

  ArrayRecord& record = panel_->EditArrays().arrays[static_cast<size_t>(currentArray_)];
  record.channel[static_cast<size_t>(members_)] = static_cast<uint32_t>(channel);
  record.target[static_cast<size_t>(members_)] = static_cast<uint32_t>(target);
  // Worked out anew from all members, as the new disk may have lowered the smallest size. This is
  // the raw room in sectors, with nothing taken off for parity.
  record.size = static_cast<uint64_t>(members_ + 1) * smallestMember_;

  ++members_;
  ReadFields();
  // One disk alone stays at level 0; the second opens the choice and proposes level 1.
  if (members_ == 2) {
    SetSelectable(this, "RAID_TYPE", true);
    ShowLevel(1);
  } else if (members_ > 2 && params_.raidLevel == 1) {
    // Level 1 holds only for two members, so a third turns it into level 5. Another level the user
    // chose is kept.
    ShowLevel(5);
  }
  // Comes after the level is settled, because the size depends on it.
  driveSize_ = ComputeDriveSize();
  SetNumberField(this, "DRIVE_SIZE", driveSize_);
  modified_ = 1;
}

void ArrayLogicalDriveWindow::Apply() {
  if (!panel_ || finished_) return;
  if (members_ == 0) {
    ShowRows(panel_, 10);
    return;
  }
  ReadFields();
  ConfigImage& display = panel_->DisplayImage();
  LogicalDriveEntry& drive = display.logicalDrives[static_cast<size_t>(currentDrive_)];
  const int stripeIndex = StripeIndexFromKB(params_.stripeSizeKB);
  drive.raidLevel = static_cast<uint8_t>(params_.raidLevel);
  // The stored code is one above the table index. A size the table does not know falls back to the
  // code of 8 KB.
  drive.stripeCode = static_cast<uint8_t>(stripeIndex >= 0 ? stripeIndex + 1 : StripeIndexFromKB(8) + 1);
  drive.writePolicy = static_cast<uint8_t>(params_.writePolicy == 1 ? 1 : 0);
  drive.readPolicy = static_cast<uint8_t>(std::max(0, params_.readPolicy));
  drive.cachePolicy = static_cast<uint8_t>(std::max(0, params_.cachePolicy));
  drive.state = LD_OPTIMAL;
  // The sectors are written only now: until the last disk is picked the smallest size can still
  // fall, and all columns must carry the same one.
  for (int c = 0; c < drive.columns && c < kMaxColumns; ++c) drive.spans[static_cast<size_t>(c)].drives[0].sectors = smallestMember_;

  // The next array starts with no members, so the level goes back to 0 and stays locked until
  // PickDrive has a second disk.
  SetSelectable(this, "RAID_TYPE", false);
  params_.raidLevel = 0;
  params_.spanArrays = 0;
  params_.sizeMB = 0;
  SelectListItem(this, "RAID_TYPE_LIST", 0, 3);
  SetNumberField(this, "DRIVE_SIZE", 0);
  modified_ = 1;

  ArrayTable& arrays = panel_->EditArrays();
  arrays.arrays[static_cast<size_t>(currentArray_)].memberCount = static_cast<uint32_t>(members_);
  // The array counts from here on. PickDrive fills the record but leaves the count alone, so an
  // unfinished array is not part of it.
  arrays.count = static_cast<uint32_t>(currentArray_ + 1);
  members_ = 0;
  driveSize_ = 0;
  lastDriveSize_ = 0;
  smallestMember_ = 0;
  // Both move on together, as each array carries one logical drive; the first table to fill up
  // ends the input.
  ++currentArray_;
  ++currentDrive_;
  if (currentDrive_ >= kMaxLogicalDrives || currentArray_ >= kMaxArrays) {
    DisableInput(0);
    SetObjectText(this, "LOGICALID", " ");
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "  LD%d", currentDrive_ + 1);
  SetObjectText(this, "LOGICALID", text);
}

void ArrayLogicalDriveWindow::DiscardUnfinished() {
  if (!panel_ || members_ == 0) return;
  ArrayRecord& record = panel_->EditArrays().arrays[static_cast<size_t>(currentArray_)];
  record = ArrayRecord{};
  ConfigImage& display = panel_->DisplayImage();
  display.logicalDrives[static_cast<size_t>(currentDrive_)] = LogicalDriveEntry{};
  // Only the display count has to go back, since the array count is not raised before Apply.
  // Arrays applied earlier stay.
  display.logicalDriveCount = static_cast<uint8_t>(currentDrive_);
  members_ = 0;
  smallestMember_ = 0;
  driveSize_ = 0;
}

void ArrayLogicalDriveWindow::TakeBackWork() {
  if (!panel_) return;
  ConfigImage& display = panel_->DisplayImage();
  // Entries below the start values were there before the window opened and are not touched.
  // Starting from two drives, index 2 and up are cleared and the count is 2 again.
  for (int d = startDrive_; d < kMaxLogicalDrives; ++d) display.logicalDrives[static_cast<size_t>(d)] = LogicalDriveEntry{};
  display.logicalDriveCount = static_cast<uint8_t>(startDrive_);
  ArrayTable& arrays = panel_->EditArrays();
  for (int a = startArray_; a < kMaxArrays; ++a) arrays.arrays[static_cast<size_t>(a)] = ArrayRecord{};
  arrays.count = static_cast<uint32_t>(startArray_);
}

void ArrayLogicalDriveWindow::Finish(RAW_CODE result) {
  if (finished_) return;
  finished_ = true;
  // The raw code tells Event that this close is meant; a KE_CLOSE without it is turned into
  // EV_CANCEL. The result follows the close and carries this window.
  PostEvent(KE_CLOSE, CFGWIN_CLOSE_CONFIRMED);
  PostEvent(EV_SAVE_WIZARD, result, this);
}

EVENT_TYPE ArrayLogicalDriveWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_APPLY:
      Apply();
      return event.type;
    case EV_RAID_TYPE_CHANGED: {
      if (members_ == 0) return event.type;
      // Kept so that a refused level can be put back, in params_ and in the list.
      const LogicalDriveParams kept = params_;
      ReadFields();
      const int level = params_.raidLevel;
      // Level 1 needs exactly two members, and levels 3 and 5 do not go with two. Choosing level 5
      // for two disks therefore brings the earlier level back.
      if ((level == 1 && members_ != 2) || ((level == 3 || level == 5) && members_ == 2)) {
        params_ = kept;
        ShowLevel(kept.raidLevel);
        return event.type;
      }
      if (level != kept.raidLevel) {
        driveSize_ = ComputeDriveSize();
        params_.sizeMB = static_cast<int32_t>(driveSize_);
        SetNumberField(this, "DRIVE_SIZE", driveSize_);
      }
      return event.type;
    }
    case EV_OK: {
      if (finished_) return event.type;
      if (members_ > 0) {
        auto* dialog = new UIW_WINDOW("raidscrn.dat~SAVE_CREATE_ARRAY");
        EVENT_TYPE answer = EV_EXIT_NO_SAVE;  // a question that cannot be shown keeps nothing unfinished
        if (!(dialog->woStatus & WOS_READ_ERROR)) {
          StyleHelpPrompts(dialog);
          if (Windows()) {
            Windows()->Center(dialog);
            Windows()->Attach(dialog);
          }
          static constexpr EVENT_TYPE kCodes[] = {EV_APPLY, EV_EXIT_NO_SAVE, EV_CANCEL};
          answer = RunModal(dialog, kCodes, 3);
          // The dialog leaves the window manager before it is deleted, so that the manager keeps
          // no pointer to it.
          if (Windows()) Windows()->Remove(dialog);
        }
        delete dialog;
        if (answer == EV_APPLY) {
          // Apply is queued ahead of a second OK, which then finds no unfinished array and goes on
          // to Finish.
          PostEvent(EV_APPLY);
          PostEvent(EV_OK);
          return event.type;
        }
        if (answer == EV_CANCEL) return event.type;
        // Drops only the array that was not applied; the ones applied before are still handed on
        // below.
        DiscardUnfinished();
      }
      if (panel_) {
        // currentDrive_ is the index of the next free drive and therefore also the number of
        // drives.
        panel_->SetLogicalDriveCount(currentDrive_);
        panel_->SetArrayCount(static_cast<int>(panel_->EditArrays().count));
      }
      Finish(EV_OK);
      return event.type;
    }
    case EV_CANCEL:
      if (finished_) return event.type;
      // Without any change there is nothing to lose, so the question is left out. An answer other
      // than OK keeps the window open.
      if (modified_ && ShowRows(panel_, 59, 60, EV_CANCEL) != EV_OK) return event.type;
      // The main window drops a cancelled result: the work must not stay for a later save.
      TakeBackWork();
      Finish(EV_CANCEL);
      return event.type;
    case EV_CONFIG_CHANGED_NOTICE:
      if (finished_) return event.type;
      ShowRows(panel_, 81, 82);
      Finish(EV_CANCEL);
      return event.type;
    case CFGWIN_UNDO:
      return event.type;
    case EV_DEVICE_PROPERTY:
    case EV_DEVICE_HOVER:
    case EV_DEVICE_LEAVE:
      StatusLineEvent(event);
      return event.type;
    case KE_CLOSE:
      if (event.rawCode == CFGWIN_CLOSE_CONFIRMED) return UIW_WINDOW::Event(event);
      PostEvent(EV_CANCEL);
      return event.type;
    case KE_HELP:
      ShowHelp(this, kHelpContext);
      return event.type;
    default:
      return UIW_WINDOW::Event(event);
  }
}

void ArrayLogicalDriveWindow::StatusLineEvent(const UI_EVENT& event) {
  UI_WINDOW_OBJECT* line = Find("DEVICE_STATUSLINE");
  if (event.type == EV_DEVICE_PROPERTY) {
    int channel = -1, target = -1;
    FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
    if (line) {
      line->SetText(" ");
      line->Redisplay();
    }
    if (channel >= 0 && target >= 0 && target != 7) ShowPhysicalDriveProperties(panel_, channel, target);
    return;
  }
  if (!line) return;
  const char* text = " ";
  if (event.type == EV_DEVICE_HOVER) {
    int channel = -1, target = -1;
    FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
    // A row without a position leaves the status line as it is.
    if (channel < 0 || target < 0) return;
    text = TargetInfoText(DeviceIndex(channel, target));
    if (!text) return;
  }
  // The same text is not drawn again, which spares a redraw while the pointer stays on one device.
  if (std::strcmp(line->Text(), text) == 0) return;
  line->SetText(text);
  line->Redisplay();
}

EVENT_TYPE ArrayLogicalDriveWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  // The base class draws first, so that the captions below lie on top of its background.
  UIW_WINDOW::DrawItem(event, ccode);
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!context || !context->dc) return 1;
  HDC dc = context->dc;
  const DesignScale s = DesignScaleOf(this);
  const int x0 = context->client.left;
  const int y0 = context->client.top + ClientTop();
  const COLORREF oldColour = GetTextColor(dc);
  HGDIOBJ font = SelectObject(dc, Display() ? Display()->Font(0) : nullptr);
  SetBkMode(dc, TRANSPARENT);
  auto text = [&](int x, int y, const std::string& t) { TextOutA(dc, x, y, t.c_str(), static_cast<int>(t.size())); };
  SetTextColor(dc, RGB(128, 0, 128));
  text(x0 + s.X(148), y0 + s.Y(8), "Server ID:");
  text(x0 + s.X(481), y0 + s.Y(8), "Adapter ID:");
  // Offsets added after the scaling, such as this 3, are plain pixels and do not grow with the
  // window.
  text(x0 + s.X(11), y0 + s.Y(117) + 3, "Raid Type");
  text(x0 + s.X(320), y0 + s.Y(117) + 3, "Stripe Size");
  text(x0 + s.X(631), y0 + s.Y(117) + 3, "Logical Drive Size");
  text(x0 + s.X(771) + 24, y0 + s.Y(130) - 24, " MB.");
  text(x0 + s.X(11), y0 + s.Y(140) - 13, "Write Policy");
  text(x0 + s.X(320), y0 + s.Y(140) - 13, "Read Policy");
  text(x0 + s.X(631), y0 + s.Y(140) - 13, "Cache Policy");
  // The device context came with the event, so its font and text colour are put back as they were
  // found.
  if (font) SelectObject(dc, font);
  SetTextColor(dc, oldColour);
  return 1;
}

EVENT_TYPE ArrayLogicalDriveMemberCallback(UI_WINDOW_OBJECT* row, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode != KE_SELECT || !row) return ccode;
  auto* button = dynamic_cast<UIW_BUTTON*>(row);
  // A selection without the click mark is no pick; PickDrive clears the mark once it has taken the
  // disk.
  if (!button || button->value != EV_ITEM_CLICKED) return ccode;
  if (auto* window = dynamic_cast<ArrayLogicalDriveWindow*>(row->Root())) window->PickDrive(row);
  return ccode;
}
