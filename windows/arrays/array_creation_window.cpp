/*
 * Lets the user build arrays by picking drives from per-channel lists, editing the panel's array
 * table in place. A row click reaches PickDrive through ArrayMemberCallback, Apply turns the
 * picked drives into a finished record, and Undo walks back the same way. The index of the array
 * being built, its member count and its smallest drive size are the shared state, and they must
 * change together. A copy of the table taken at construction is what Abandon puts back, while
 * Finish commits the new count to the panel. Both end by posting a close event followed by a
 * result event.
 */
#include "windows/arrays/array_creation_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/device_tables.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/device_drag_list.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/pending_drives.h"
#include "shell/shell_state.h"
#include "windows/arrays/array_properties_step.h"
#include "windows/arrays/array_window_codes.h"
#include "windows/properties/physical_drive_properties.h"

namespace {

constexpr int MSG_SAVE_CONFIGURATION = 0;
constexpr int MSG_MAX_ARRAYS = 3;
constexpr int MSG_NOT_IMPLEMENTED = 8;
constexpr int MSG_MAX_STRIPES = 9;
constexpr int MSG_NOTHING_STRIPED = 10;
constexpr int MSG_SIZES_DIFFERENT = 29;
// Rows 57 and 58, like 81 and 82 below, are two halves of one message and are shown together by
// ShowTwoRows.
constexpr int MSG_LOSE_ARRAYS_1 = 57;
constexpr int MSG_LOSE_ARRAYS_2 = 58;
constexpr int MSG_CONFIG_CHANGED_1 = 81;
constexpr int MSG_CONFIG_CHANGED_2 = 82;
constexpr int MSG_UNDER_CONSTRUCTION = 90;
constexpr ULONG_PTR kHelpContext = 4;
// A property request for this target only clears the status line, because it is not treated as a
// drive.
constexpr int kAdapterTarget = 7;

constexpr int kListTop = 55;
constexpr int kListWidth = 200;
constexpr int kListHeight = 79;
constexpr int kHeaderTop = 43;
// Icons are placed at kIconLeft + kIconStep * i, so the third one (i = 2) starts at 201 + 134 =
// 335. The step is one less than the width, so neighbours share an edge.
constexpr int kIconLeft = 201;
constexpr int kIconStep = 67;
constexpr int kIconTop = 27;
constexpr int kIconWidth = 68;
constexpr int kCaptionLeft = 207;
constexpr int kCaptionTop = 8;

// Bounds the reported count before it drives the loop that builds the lists; a negative count
// gives no lists at all.
int Channels() { return std::clamp<int>(Dispatcher().ChannelCount, 0, kMaxChannels); }

// One list sits in the middle, at the same 325 as the middle one of three. Counts other than 1 and
// 2 use the three-column layout, and the channel is clamped so that it cannot index past a table.
int ListLeft(int channels, int channel) {
  static constexpr int kOne[] = {325};
  static constexpr int kTwo[] = {200, 425};
  static constexpr int kThree[] = {100, 325, 554};
  switch (channels) {
    case 1: return kOne[0];
    case 2: return kTwo[std::clamp(channel, 0, 1)];
    default: return kThree[std::clamp(channel, 0, 2)];
  }
}

// The constructor names each list with this and later lookups find it the same way, so both sides
// must keep using this function. Channels count from 0 here.
std::string ListName(int channel) { return "CHANNELVT_" + std::to_string(channel); }

// Events go to the end of the queue, so two posts in a row are handled in that order. Without an
// event manager the event is dropped.
void Post(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

// A message of two rows of the table: the first row's kind, centred.
int ShowTwoRows(int first, int second, int cancelCode) {
  return ShowMessage(nullptr, nullptr, MessageTable[first].kind, EV_OK, cancelCode, 1,
                     *MessageTable[first].sound ? MessageTable[first].sound : nullptr, MessageTable[first].text,
                     MessageTable[second].text);
}

// A null object or one that is not a button is ignored, so callers can pass the result of Find
// unchecked.
void SetBitmap(UI_WINDOW_OBJECT* object, const char* name) {
  if (auto* button = dynamic_cast<UIW_BUTTON*>(object)) {
    button->LoadBitmap(name);
    button->Redisplay();
  }
}

}  // namespace

ArrayCreationWindow::ArrayCreationWindow(const char* screenName, AdapterWindow* panel)
    : UIW_WINDOW(screenName), panel(panel) {
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  StyleHelpPrompts(this);
  // New arrays are appended after the ones the panel already has: with two existing arrays,
  // building starts at index 2, shown as ARRAY3.
  currentArray = panel != nullptr ? panel->ArrayCount() : 0;

  int32_t wide[3] = {0, 0, 0};
  if (panel != nullptr) panel->FindWideChannels(wide);
  const int channels = Channels();
  for (int c = 0; c < channels; ++c) {
    const int left = ListLeft(channels, c);
    // A wide channel shows all 16 rows: it needs its scroll bar.
    Add(new DeviceDragList(left, kListTop, kListWidth, kListHeight, ListName(c).c_str(), c, wide[c] != 0));
    char picture[32];
    std::snprintf(picture, sizeof picture, "chnl%d", c + 1);
    auto* header = new UIW_BUTTON(left, kHeaderTop, kListWidth, "", 0x21, WOF_MINICELL | WOF_NON_SELECTABLE, nullptr, 0,
                                  picture);
    header->stringID = "CHANNEL_" + std::to_string(c);
    Add(header);
  }

  // Copied before the window edits the table, since picks are written straight into the panel's
  // records and Abandon needs the earlier state.
  backup = std::make_unique<ArrayTable>(panel != nullptr ? panel->EditArrays() : ArrayTable{});
  MainWindow* main = Shell().MainWindowInstance;
  if (panel != nullptr) {
    panel->CommitArrays(COMMIT_LABELS);
    FillChannelLists(panel, 0, this, ArrayMemberCallback, CHANNEL_LIST_CREATION);
  }
  if (main != nullptr) main->UpdateChannelIcons(this, 0);

  char name[32];
  std::snprintf(name, sizeof name, "ARRAY%d", currentArray + 1);
  if (UI_WINDOW_OBJECT* id = Find("ARRAYID")) {
    SetPromptStyle(id, 2);
    id->SetText(name);
  }
  SetPromptStyle(Find("DEVICE_STATUSLINE"), 4);

  // A member count of 0 creates the whole row of icons, which must exist before the loop below can
  // give them pictures.
  ShowArrayIcon(0, 0);
  if (panel != nullptr)
    for (int a = 0; a < std::min(currentArray, kMaxArrays); ++a) {
      // Empty records are skipped because a count of 0 would ask ShowArrayIcon to create icons
      // instead of updating one.
      const uint32_t count = panel->EditArrays().arrays[static_cast<size_t>(a)].memberCount;
      if (count > 0) ShowArrayIcon(static_cast<int>(std::min<uint32_t>(count, kMaxColumns)), a);
    }
  if (main != nullptr) main->UpdateChannelIcons(this, 0);
}

ArrayCreationWindow::~ArrayCreationWindow() = default;

// Null once currentArray has reached kMaxArrays, as no record is left to build in; callers have to
// check.
ArrayRecord* ArrayCreationWindow::Building() {
  if (panel == nullptr || currentArray < 0 || currentArray >= kMaxArrays) return nullptr;
  return &panel->EditArrays().arrays[static_cast<size_t>(currentArray)];
}

// Works in two modes: with memberCount 0 it creates the icons and captions that do not exist yet
// and ignores `array`; otherwise it changes the picture of that one array's icon.
void ArrayCreationWindow::ShowArrayIcon(int memberCount, int array) {
  if (memberCount == 0) {
    for (int i = 0; i < kMaxArrays; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "ARRAY%d", i + 1);
      if (Find(name) != nullptr) continue;
      auto* icon = new UIW_BUTTON(kIconLeft + kIconStep * i, kIconTop, kIconWidth, "", 0x220, WOF_MINICELL, nullptr,
                                  EV_ARRAY_ICON, "array0");
      // This name is the key for Find, and the EV_ARRAY_ICON handler reads the array number back
      // out of it.
      icon->stringID = name;
      Add(icon);
      char caption[32];
      std::snprintf(caption, sizeof caption, "ARR%d", i + 1);
      auto* prompt = new UIW_PROMPT(kCaptionLeft + kIconStep * i, kCaptionTop, caption, WOF_MINICELL);
      SetPromptStyle(prompt, 2);
      Add(prompt);
    }
    return;
  }
  if (array < 0 || array >= kMaxArrays) return;
  char name[32], picture[24];
  std::snprintf(name, sizeof name, "ARRAY%d", array + 1);
  // Both numbers in the picture name count from 0: the second array (index 1) with three members
  // uses "array_1_2".
  std::snprintf(picture, sizeof picture, "array_%d_%d", array, std::clamp(memberCount, 1, kMaxColumns) - 1);
  SetBitmap(Find(name), picture);
}

// Input is switched off by writing 0 as the value of the Apply button and of the rows.
// ArrayMemberCallback then ignores the rows, as it only accepts EV_ITEM_CLICKED. Channels without
// a list are skipped.
void ArrayCreationWindow::DisableInput(int firstChannel) {
  int32_t none = 0;
  if (UI_WINDOW_OBJECT* apply = Find("APPLY")) apply->QueryInfo(INFO_WRITE_VALUE, &none);
  for (int c = std::max(firstChannel, 0); c < kMaxChannels; ++c) {
    auto* list = dynamic_cast<UIW_VT_LIST*>(Find(ListName(c).c_str()));
    if (list == nullptr) continue;
    for (size_t r = 0; r < list->ItemCount(); ++r)
      if (UI_WINDOW_OBJECT* row = list->Item(r)) row->QueryInfo(INFO_WRITE_VALUE, &none);
  }
}

// Adds the clicked drive to the array being built. The checks all come before the first change to
// the row or the record, so a refused pick leaves both as they were.
void ArrayCreationWindow::PickDrive(UIW_BUTTON* row) {
  ArrayRecord* record = Building();
  if (row == nullptr || record == nullptr) return;
  if (members >= kMaxColumns) {
    ShowMessageRow(MSG_MAX_STRIPES);
    return;
  }
  int channel = -1, target = -1;
  FindDrivePosition(row, &channel, &target);
  DeviceItem* item = panel->Item(channel, target);
  if (item == nullptr || item->kind != DEV_KIND_DISK || item->entry == nullptr) return;
  if (FindPendingDrive(channel, target) != 0) {
    ShowMessageRow(MSG_UNDER_CONSTRUCTION);
    return;
  }
  lastDriveSize = item->entry->size;
  // The question comes up when a drive differs from the smallest so far. After 1000, picking 800
  // asks, and accepting makes 800 the smallest; another 1000 then asks again. Zero means that no
  // drive has been picked yet.
  if (smallestMember != 0 && smallestMember != lastDriveSize &&
      ShowMessageRow(MSG_SIZES_DIFFERENT, EV_CANCEL) != EV_OK)
    return;
  smallestMember = smallestMember == 0 ? lastDriveSize : std::min(smallestMember, lastDriveSize);

  int32_t none = 0;
  // Clearing the value keeps the same drive from being picked twice; ResetRow restores it when the
  // drive is taken back.
  row->QueryInfo(INFO_WRITE_VALUE, &none);
  char text[48], picture[32];
  // Target 3 picked as the second member of the first array reads "(3)A1-2".
  std::snprintf(text, sizeof text, "(%d)A%d-%d", target, currentArray + 1, members + 1);
  std::snprintf(picture, sizeof picture, "Ready_%d_0", currentArray);
  row->SetText(text);
  row->LoadBitmap(picture);
  row->Redisplay();

  // The pick goes into the table at once, but memberCount stays untouched until Apply. Until then
  // `members` alone tells how many slots are in use.
  record->channel[static_cast<size_t>(members)] = static_cast<uint32_t>(channel);
  record->target[static_cast<size_t>(members)] = static_cast<uint32_t>(target);
  ++members;
  char shown[40];
  std::snprintf(shown, sizeof shown, "array_%d_%d", currentArray, members - 1);
  SetBitmap(Find("ARRAYBUT"), shown);
  modified = 1;
}

// Completes the array being built: fills in its count and size, then moves on to the next record
// with no members. Event calls this only when there is a panel.
void ArrayCreationWindow::Apply() {
  if (members == 0) {
    ShowMessageRow(MSG_NOTHING_STRIPED);
    return;
  }
  if (currentArray >= kMaxArrays) {
    ShowMessageRow(MSG_MAX_ARRAYS);
    Post(UI_EVENT(EV_OK));
    return;
  }
  ArrayTable& table = panel->EditArrays();
  table.count = std::min<uint32_t>(table.count + 1, kMaxArrays);
  ArrayRecord& record = table.arrays[static_cast<size_t>(currentArray)];
  record.memberCount = static_cast<uint32_t>(members);
  // Each member contributes only as much as the smallest drive: 1000 and 800 give 800 * 2 = 1600.
  // Widening before the multiplication keeps the product from overflowing 32 bits.
  record.size = static_cast<uint64_t>(smallestMember) * static_cast<uint64_t>(members);
  ShowArrayIcon(members, currentArray);
  ++currentArray;
  members = 0;
  smallestMember = 0;
  SetBitmap(Find("ARRAYBUT"), "array0");
  UI_WINDOW_OBJECT* id = Find("ARRAYID");
  // The table is full and Building returns null from here on, so the rows and the Apply button are
  // turned off.
  if (currentArray == kMaxArrays) {
    DisableInput(0);
    if (id) id->SetText(" ");
  } else {
    char name[32];
    // Label text only, with a space; the icons are looked up by "ARRAY%d" without one.
    std::snprintf(name, sizeof name, "ARRAY %d", currentArray + 1);
    if (id) id->SetText(name);
    ++arraysCompleted;
  }
}

// Returns a picked row to its unpicked look and makes it clickable again. The target doubles as
// the row's index in the channel's list.
void ArrayCreationWindow::ResetRow(int channel, int target) {
  auto* list = dynamic_cast<UIW_VT_LIST*>(Find(ListName(channel).c_str()));
  auto* row = list != nullptr ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  DeviceItem* item = panel->Item(channel, target);
  if (row == nullptr || item == nullptr) return;
  // Painting is held back while text and picture change, and must be turned on again before
  // Redisplay for the row to be drawn.
  if (row->hwnd) SendMessageA(row->hwnd, WM_SETREDRAW, FALSE, 0);
  char text[48];
  std::snprintf(text, sizeof text, "(%d)%s", target, DeviceKindCaption(item->kind));
  row->SetText(text);
  row->LoadBitmap(DeviceKindBitmap(item->kind));
  // This value is what ArrayMemberCallback tests for, so writing it back makes the drive available
  // again.
  int32_t value = EV_ITEM_CLICKED;
  row->QueryInfo(INFO_WRITE_VALUE, &value);
  if (row->hwnd) SendMessageA(row->hwnd, WM_SETREDRAW, TRUE, 0);
  row->Redisplay();
}

void ArrayCreationWindow::RecomputeSmallestMember() {
  // The smallest of the drives still picked, so that the array is never sized by a drive that
  // has been taken back.
  const ArrayRecord* record = Building();
  // With no members left it stays 0, which lets the next drive in without a size question. With
  // 1000 and 800 picked, taking back the 800 raises it to 1000.
  smallestMember = 0;
  for (int m = 0; record != nullptr && m < members; ++m) {
    const int index = DeviceIndex(static_cast<int>(record->channel[static_cast<size_t>(m)]),
                                  static_cast<int>(record->target[static_cast<size_t>(m)]));
    if (index < 0 || index >= kImageDeviceCount) continue;
    const uint32_t size = panel->DisplayImage().devices[static_cast<size_t>(index)].size;
    smallestMember = smallestMember == 0 ? size : std::min(smallestMember, size);
  }
}

// Frees the slot filled last. Members are removed strictly from the end, so the used slots stay
// contiguous from 0. The caller has to recompute the smallest size afterwards.
void ArrayCreationWindow::TakeBackLastMember() {
  ArrayRecord* record = Building();
  if (record == nullptr || members <= 0) return;
  --members;
  // Above 0 only for a completed array that Undo has reopened; for one still being picked the
  // count has not been written yet.
  if (record->memberCount > 0) --record->memberCount;
  const int channel = static_cast<int>(record->channel[static_cast<size_t>(members)]);
  const int target = static_cast<int>(record->target[static_cast<size_t>(members)]);
  record->channel[static_cast<size_t>(members)] = 0;
  record->target[static_cast<size_t>(members)] = 0;
  ResetRow(channel, target);
}

// With drives picked it takes back just the last one. With none it reopens the last array
// completed here and releases all its drives; arrays that existed before the window opened are not
// counted in arraysCompleted.
void ArrayCreationWindow::Undo() {
  if (members == 0 && arraysCompleted == 0) return;
  if (members == 0) {
    // Reopen the last array completed in this window and take all its drives back.
    --currentArray;
    --arraysCompleted;
    ArrayTable& table = panel->EditArrays();
    if (table.count > 0) --table.count;
    ArrayRecord* record = Building();
    if (record == nullptr) return;
    // Loading the stored count makes the record look like one still being picked, so
    // TakeBackLastMember can empty it from the last slot down.
    members = static_cast<int32_t>(std::min<uint32_t>(record->memberCount, kMaxColumns));
    record->memberCount = static_cast<uint32_t>(members);
    while (members > 0) TakeBackLastMember();
    record->size = 0;
    char name[32];
    std::snprintf(name, sizeof name, "ARRAY%d", currentArray + 1);
    SetBitmap(Find(name), "array0");
    std::snprintf(name, sizeof name, "ARRAY %d", currentArray + 1);
    if (UI_WINDOW_OBJECT* id = Find("ARRAYID")) id->SetText(name);
    for (int c = 0; c < kMaxChannels; ++c)
      if (UI_WINDOW_OBJECT* list = Find(ListName(c).c_str())) list->Event(UI_EVENT(KE_REDISPLAY));
  } else {
    TakeBackLastMember();
  }
  RecomputeSmallestMember();
  char shown[40];
  if (members > 0)
    std::snprintf(shown, sizeof shown, "array_%d_%d", currentArray, members - 1);
  else
    std::snprintf(shown, sizeof shown, "array0");
  SetBitmap(Find("ARRAYBUT"), shown);
}

// The confirmed code lets the close through Event, which would otherwise turn it into another
// EV_CANCEL. The result is queued after the close, so it is handled second.
void ArrayCreationWindow::PostEnd(EVENT_TYPE result) {
  Post(UI_EVENT(KE_CLOSE, EV_CLOSE_CONFIRMED, 0, this));
  Post(UI_EVENT(EV_ARRAYS_CREATED, result, 0, this));
}

void ArrayCreationWindow::Abandon() {
  if (panel != nullptr && backup) panel->EditArrays() = *backup;
  PostEnd(EV_CANCEL);
}

// Ends the window and keeps the completed arrays. With nothing modified it ends like a cancel;
// with drives picked but not applied it first asks what to do with them.
void ArrayCreationWindow::Finish() {
  if (!modified) {
    Abandon();
    return;
  }
  if (members > 0) {
    WindowManager* windows = WindowManager::Current();
    auto* dialog = new UIW_WINDOW("raidscrn.dat~SAVE_CREATE_ARRAY");
    // The dialog is deleted explicitly below, so the window manager must not destroy it as well.
    dialog->woAdvancedFlags |= WOAF_NO_DESTROY;
    StyleHelpPrompts(dialog);
    if (windows) {
      windows->Center(dialog);
      windows->Attach(dialog);
    }
    if (dialog->hwnd) FlashWindow(dialog->hwnd, TRUE);
    static constexpr EVENT_TYPE kCodes[] = {EV_APPLY, EV_EXIT_NO_SAVE, EV_CANCEL};
    const EVENT_TYPE answer = RunModal(dialog, kCodes, 3);
    if (answer != -1 && windows) windows->Remove(dialog);
    delete dialog;
    if (answer == EV_APPLY) {
      // Apply runs first and resets `members` to 0, so the EV_OK behind it comes back here and
      // passes straight to the commit.
      Post(UI_EVENT(EV_APPLY));
      Post(UI_EVENT(EV_OK));
      return;
    }
    // Cancel in the dialog returns to the window with the picked drives intact.
    if (answer == EV_CANCEL) return;
    if (answer == EV_EXIT_NO_SAVE) {
      // PickDrive has already written channels and targets into this record, so it is cleared to
      // leave no trace of the dropped array.
      if (ArrayRecord* record = Building()) *record = ArrayRecord{};
      members = 0;
    }
  }
  // An unfinished array dropped by a dialog closed otherwise is not counted either.
  if (ArrayRecord* record = Building(); record != nullptr && members > 0 && record->memberCount == 0) {
    *record = ArrayRecord{};
    members = 0;
  }
  // currentArray is the number of completed arrays, so one that was started and dropped does not
  // count: three completed and a fourth dropped gives 3.
  panel->EditArrays().count = static_cast<uint32_t>(std::clamp(currentArray, 0, kMaxArrays));
  panel->SetArrayCount(currentArray);
  PostEnd(EV_OK);
}

// Unchanged text is not set again, which spares a repaint on every mouse move.
void ArrayCreationWindow::ShowStatus(const char* text) {
  UI_WINDOW_OBJECT* status = Find("DEVICE_STATUSLINE");
  if (status == nullptr || std::strcmp(status->Text(), text) == 0) return;
  status->SetText(text);
  status->Redisplay();
}

EVENT_TYPE ArrayCreationWindow::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE) {
    // An EV_DEVICE_HOVER handled during the base call clears this flag. If it is still set
    // afterwards, no drive claimed the move and the status line is blanked.
    hoverPending = true;
    EVENT_TYPE answer = UIW_WINDOW::Event(event);
    if (hoverPending) ShowStatus(" ");
    return answer;
  }
  // The handlers below use the panel without checking it, so without one everything goes to the
  // base class.
  if (panel == nullptr) return UIW_WINDOW::Event(event);
  switch (event.type) {
    case EV_APPLY:
      Apply();
      return event.type;
    case EV_UNDO:
      Undo();
      return event.type;
    case EV_OK:
      Finish();
      return event.type;
    case EV_CANCEL:
      if (modified && ShowTwoRows(MSG_LOSE_ARRAYS_1, MSG_LOSE_ARRAYS_2, EV_CANCEL) != EV_OK) return event.type;
      Abandon();
      return event.type;
    case EV_PREVIOUS:
    case EV_NEXT:
      ShowMessageRow(MSG_NOT_IMPLEMENTED);
      return event.type;
    case EV_ARRAY_ICON: {
      auto* icon = static_cast<UI_WINDOW_OBJECT*>(event.data);
      int n = 0;
      // Icon numbers count from 1 and indexes from 0, so "ARRAY2" opens array 1. Icons beyond the
      // completed arrays do nothing.
      if (icon != nullptr && std::sscanf(icon->stringID.c_str(), "ARRAY%d", &n) == 1 && n >= 1 && n <= currentArray)
        ShowArrayPropertiesStep(panel, n - 1);
      return event.type;
    }
    case EV_DEVICE_HOVER: {
      int channel = -1, target = -1;
      FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
      if (channel >= 0 && target >= 0) ShowStatus(TargetInfoText(DeviceIndex(channel, target)));
      hoverPending = false;
      return event.type;
    }
    case EV_DEVICE_LEAVE:
      ShowStatus(" ");
      return event.type;
    case EV_DEVICE_PROPERTY: {
      ShowStatus(" ");
      int channel = -1, target = -1;
      FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
      if (channel >= 0 && target >= 0 && target != kAdapterTarget) ShowPhysicalDriveProperties(panel, channel, target);
      return event.type;
    }
    case EV_CONFIG_CHANGED_NOTICE:
      // Whatever the answer, the edits are dropped and the table from the window's opening is
      // restored.
      ShowTwoRows(MSG_CONFIG_CHANGED_1, MSG_CONFIG_CHANGED_2, 0);
      Abandon();
      return event.type;
    case KE_CLOSE:
      // Only the close posted by PostEnd carries this code. Any other close becomes EV_CANCEL, so
      // that unsaved arrays are asked about first.
      if (event.rawCode == EV_CLOSE_CONFIRMED) return UIW_WINDOW::Event(event);
      Post(UI_EVENT(EV_CANCEL));
      return event.type;
    case KE_HELP:
      WinHelpA(hwnd, "RAID.HLP", HELP_CONTEXT, kHelpContext);
      return event.type;
    default:
      return UIW_WINDOW::Event(event);
  }
}

// Attached to the list rows by FillChannelLists; it forwards a selection to the window that owns
// the row. Rows whose value is no longer EV_ITEM_CLICKED, such as drives already picked, are
// passed over. The code is returned unchanged in every case.
EVENT_TYPE ArrayMemberCallback(UI_WINDOW_OBJECT* row, UI_EVENT& /*event*/, EVENT_TYPE ccode) {
  if (ccode != KE_SELECT || row == nullptr) return ccode;
  auto* button = dynamic_cast<UIW_BUTTON*>(row);
  if (button == nullptr || button->value != EV_ITEM_CLICKED) return ccode;
  if (auto* window = dynamic_cast<ArrayCreationWindow*>(row->Root())) window->PickDrive(button);
  return ccode;
}
