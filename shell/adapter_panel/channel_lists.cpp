/*
 * Copies captions, bitmaps and values from the panel's device items into on-screen list rows, and
 * maps a clicked row back to its list and index. Filling and refreshing both resolve a window and
 * a channel offset first, then walk the channels through one shared visitor that skips missing
 * lists and picks the row count. Rows and items are tied by position alone: row r shows item r, so
 * the two orders must stay the same. Lists are found by name in both directions, so a renamed list
 * drops out of all of this.
 */
#include "shell/adapter_panel/channel_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/drive_button.h"
#include "shell/graphics/logical_drive_button.h"

namespace {

constexpr size_t kMainRowTextCompare = 30;
constexpr size_t kRefreshTextCompare = 32;

std::string ListName(int channel) { return "CHANNELVT_" + std::to_string(channel); }

// A null window, a missing name and a control of another type all come back as null, so callers
// need a single test.
UIW_VT_LIST* FindList(UI_WINDOW_OBJECT* window, int channel) {
  return window != nullptr ? dynamic_cast<UIW_VT_LIST*>(window->Find(ListName(channel).c_str())) : nullptr;
}

void ShowWaitCursor() {
  EventManager* events = EventManager::Current();
  if (events == nullptr) return;
  InputDevice* mouse = events->FindDevice(DEVTYPE_MOUSE);
  if (mouse == nullptr || mouse->state != CURSOR_WAIT) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
}

// Held to 0..3: a count of 5 gives 3, and a negative count gives 0, so the channel loops do not
// run.
int Channels() { return std::max(0, std::min<int>(Dispatcher().ChannelCount, 3)); }

// The window and the first device list of a mode.
struct ListsOf {
  UI_WINDOW_OBJECT* window;
  int offset;
};
// List c of the returned window stands for adapter channel offset + c. In main mode a missing host
// yields a null window, which both callers take as the sign to do nothing.
ListsOf Target(AdapterWindow* panel, int firstChannel, UI_WINDOW_OBJECT* targetWindow, int mode) {
  if (mode == CHANNEL_LIST_MAIN) {
    AdapterPanelHost* host = panel->Host();
    return {host != nullptr ? host->Window() : nullptr, host != nullptr ? host->FirstChannelShown() : 0};
  }
  return {targetWindow, firstChannel};
}

// The mode decides for drives in use: an online disk gets EV_ITEM_CLICKED in the main window but 0
// in a creation window, where its state is not DEV_READY.
EVENT_TYPE RowValue(const DeviceItem& item, int mode) {
  if (item.kind == DEV_KIND_EMPTY || item.kind == DEV_KIND_ADAPTER) return 0;
  if (mode != CHANNEL_LIST_MAIN && (item.entry == nullptr || item.entry->state != DEV_READY)) return 0;
  return EV_ITEM_CLICKED;
}

// Looks at no more than n characters, so two captions alike that far count as unchanged.
bool SameText(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; }

// The rows of one list in the main window, kept when their count still fits. True when a row
// changed (or was made).
bool FillMainList(UIW_VT_LIST* list, const DeviceItemList& items, int rows) {
  // A channel that turns from narrow to wide goes from 7 rows to 16, so the list is emptied and
  // made anew; with an equal count the row objects stay and are edited in place.
  bool rebuild = static_cast<int>(list->ItemCount()) != rows;
  if (rebuild) list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  bool changed = rebuild;
  for (int r = 0; r < rows; ++r) {
    DeviceItem* item = items.Item(r);
    if (item == nullptr) break;
    EVENT_TYPE value = RowValue(*item, CHANNEL_LIST_MAIN);
    if (rebuild) {
      list->Add(new DriveButton(r, 0, 0, static_cast<int>(std::strlen(item->Caption())), item->Caption(), 0x30, 0,
                                nullptr, value, item->BitmapName()));
      continue;
    }
    auto* row = dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(r)));
    if (row == nullptr) continue;
    // The bitmap is tied to the caption: it is loaded again only when the text differs.
    if (!SameText(row->Text(), item->Caption(), kMainRowTextCompare)) {
      row->SetText(item->Caption());
      row->LoadBitmap(item->BitmapName());
      changed = true;
    }
    int32_t shown = 0;
    row->QueryInfo(INFO_READ_VALUE, &shown);
    // Only the low 16 bits are compared, so upper bits in the value read back do not count as a
    // change; 30001 fits in 16 bits.
    if ((shown & 0xFFFF) != (value & 0xFFFF)) {
      int32_t written = value;
      row->QueryInfo(INFO_WRITE_VALUE, &written);
      changed = true;
    }
  }
  return changed;
}

// Rows are made anew on every call, so callback and values always fit the mode given this time.
void FillWindowList(UIW_VT_LIST* list, const DeviceItemList& items, int rows, USER_FUNCTION callback, int mode) {
  list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  for (int r = 0; r < rows; ++r) {
    DeviceItem* item = items.Item(r);
    if (item == nullptr) break;
    const char* text = item->Caption();
    // SetLabel makes "(3)-Format" for a formatting drive at target 3; definition windows show just
    // "-Format", without the target number.
    if (mode == CHANNEL_LIST_DEFINITION && item->entry != nullptr && item->entry->state == DEV_FORMAT) text = "-Format";
    auto* row = new UIW_BUTTON(0, 0, static_cast<int>(std::strlen(text)), text, 0x220, 0, callback,
                               RowValue(*item, mode), item->BitmapName());
    row->font = 0;
    list->Add(row);
  }
}

// Calls `visit` for each channel of `target` whose list and items exist, with the rows the
// channel shows (all 16 on a wide channel).
template <typename Visit>
void ForEachChannelList(AdapterWindow* panel, const ListsOf& target, Visit visit) {
  int32_t wide[3] = {0, 0, 0};
  panel->FindWideChannels(wide);
  for (int c = 0; c < Channels(); ++c) {
    UIW_VT_LIST* list = FindList(target.window, c);
    DeviceItemList* items = panel->DeviceList(target.offset + c);
    if (list == nullptr || items == nullptr) continue;
    // The width is looked up by adapter channel, not by list number: with offset 1, list 0 takes
    // wide[1].
    visit(c, list, items, wide[target.offset + c] ? kTargetsPerChannel : NARROW_CHANNEL_ROWS);
  }
}

}  // namespace

void FillChannelLists(AdapterWindow* panel, int firstChannel, UI_WINDOW_OBJECT* targetWindow, USER_FUNCTION callback,
                      int mode) {
  if (panel == nullptr) return;
  ListsOf target = Target(panel, firstChannel, targetWindow, mode);
  if (target.window == nullptr) return;
  // Set after both early returns, so a call that fills nothing leaves the cursor alone.
  ShowWaitCursor();
  ForEachChannelList(panel, target, [&](int, UIW_VT_LIST* list, DeviceItemList* items, int rows) {
    // Stays true for the configuration windows, whose lists are always rebuilt; a main list is
    // redrawn only when FillMainList reports a change.
    bool redraw = true;
    if (mode == CHANNEL_LIST_MAIN)
      redraw = FillMainList(list, *items, rows);
    else
      FillWindowList(list, *items, rows, callback, mode);
    if (redraw) list->Event(UI_EVENT(KE_REDISPLAY));
  });
}

// Neither adds or removes rows nor writes their values, so whether a row can be chosen stays as
// FillChannelLists left it. A change that affects the row count or a value needs FillChannelLists.
void RefreshChannelLists(AdapterWindow* panel, int firstChannel, UI_WINDOW_OBJECT* targetWindow, USER_FUNCTION,
                         int mode) {
  if (panel == nullptr) return;
  ListsOf target = Target(panel, firstChannel, targetWindow, mode);
  if (target.window == nullptr) return;
  ForEachChannelList(panel, target, [&](int c, UIW_VT_LIST* list, DeviceItemList* items, int rows) {
    bool changed = false;
    for (int r = 0; r < rows; ++r) {
      DeviceItem* item = items->Item(r);
      auto* row = dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(r)));
      if (item == nullptr || row == nullptr) continue;
      if (SameText(row->Text(), item->Caption(), kRefreshTextCompare)) continue;
      row->SetText(item->Caption());
      row->LoadBitmap(item->BitmapName());
      changed = true;
    }
    // The header is found by list number but labelled by adapter channel counted from 1: with
    // offset 1, "CHANNEL_0" reads "Channel 2". It is redrawn even when no row changed.
    std::string header = "CHANNEL_" + std::to_string(c);
    if (UI_WINDOW_OBJECT* button = target.window->Find(header.c_str())) {
      char text[32];
      std::snprintf(text, sizeof text, "%s %d", "Channel", target.offset + c + 1);
      button->SetText(text);
      button->Redisplay();
    }
    if (changed) list->Event(UI_EVENT(KE_REDISPLAY));
  });
}

void ShowLogicalDriveIcons(AdapterWindow* panel, int) {
  if (panel == nullptr) return;
  const ConfigImage& image = panel->DisplayImage();
  int count = std::min(panel->LogicalDriveCount(), kMaxLogicalDrives);
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    LogicalDriveButton* icon = panel->Icon(i);
    if (icon == nullptr) continue;
    if (i < count) {
      int state = image.logicalDrives[static_cast<size_t>(i)].state;
      char name[8];
      // Adding to '0' makes a proper digit only for small numbers, so states above LD_FAILED are
      // lowered to it first; state 1 gives "hdbig1".
      std::snprintf(name, sizeof name, "hdbig%c", static_cast<char>('0' + (state <= LD_FAILED ? state : LD_FAILED)));
      icon->Show(name, true);
    } else {
      icon->Show("ldbig", false);
    }
  }
}

EVENT_TYPE ChannelItemCallback(UI_WINDOW_OBJECT* object, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode != KE_SELECT || object == nullptr || object->parent == nullptr) return ccode;
  UI_WINDOW_OBJECT* list = object->parent;
  for (int c = 0; c < Channels(); ++c) {
    if (list->stringID.find(ListName(c)) == std::string::npos) continue;
    auto* vt = dynamic_cast<UIW_VT_LIST*>(list);
    int row = vt != nullptr ? vt->ItemIndex(object) : -1;
    // Queued at the end, so the menu is handled apart from this callback. The channel sent is the
    // list's number in the window, without the offset of the first channel shown; the row is -1
    // when the parent is not a UIW_VT_LIST.
    if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_DEVICE_MENU, c, row, list), Q_END);
    break;
  }
  return ccode;
}

// Either output may be null when the caller does not need it. A parent that has a channel list's
// name but is no UIW_VT_LIST gives row 0, unlike the -1 of ChannelItemCallback.
void FindDrivePosition(UI_WINDOW_OBJECT* row, int* channel, int* rowIndex) {
  if (row == nullptr || row->parent == nullptr) return;
  auto* list = dynamic_cast<UIW_VT_LIST*>(row->parent);
  for (int c = 0; c < Channels(); ++c) {
    if (row->parent->stringID.find(ListName(c)) == std::string::npos) continue;
    if (channel != nullptr) *channel = c;
    if (rowIndex != nullptr) *rowIndex = list != nullptr ? list->ItemIndex(row) : 0;
  }
}
