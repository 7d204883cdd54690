/*
 * Finds and changes named objects for the configuration windows, brings messages to the user and
 * turns window endings into queued events. An object that is not found is passed over, or read as
 * 0 or unmarked, so a caller gets no sign of a misspelt name. An ordinary close becomes EV_CANCEL,
 * which the window answers in its own way; FinishOnce queues the confirmed close ahead of the
 * result. The flag that keeps this to one ending belongs to the window.
 */
#include "windows/logical_drives/window_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/graphics/device_drag_list.h"
#include "shell/main_window/main_window.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/properties/physical_drive_properties.h"

namespace {

// Null when there is no panel, no host, or a host window of another type; the callers then do
// without the main window.
MainWindow* MainWindowOf(AdapterWindow* panel) {
  AdapterPanelHost* host = panel ? panel->Host() : nullptr;
  return host ? dynamic_cast<MainWindow*>(host->Window()) : nullptr;
}

}  // namespace

// The clamp keeps count - 1 within the three rows of ChannelBandLayout::lefts, so a count of 0
// still gives one list.
int ChannelsInUse() { return std::clamp<int>(Dispatcher().ChannelCount, 1, 3); }

void AddChannelBand(UIW_WINDOW* window, AdapterWindow* panel, const ChannelBandLayout& layout) {
  if (!window) return;
  int32_t wide[3] = {0, 0, 0};
  if (panel) panel->FindWideChannels(wide);
  const int count = ChannelsInUse();
  for (int c = 0; c < count; ++c) {
    // With two channels in use, channel 1 stands at lefts[1][1]. Object names count channels from
    // 0 and pictures from 1: CHANNEL_0 shows chnl1.
    const int left = layout.lefts[count - 1][c];
    const std::string name = "CHANNELVT_" + std::to_string(c);
    auto* list = new DeviceDragList(left, layout.listTop, 200, 79, name.c_str(), c, wide[c] != 0);
    const std::string picture = "chnl" + std::to_string(c + 1);
    auto* button = new UIW_BUTTON(left, layout.buttonTop, 200, "", 0x21, WOF_MINICELL | WOF_NON_SELECTABLE, nullptr, 0,
                                  picture.c_str());
    button->stringID = "CHANNEL_" + std::to_string(c);
    window->Add(list);
    window->Add(button);
  }
}

void UpdateWindowChannelIcons(AdapterWindow* panel, UI_WINDOW_OBJECT* window) {
  if (MainWindow* main = MainWindowOf(panel)) main->UpdateChannelIcons(window, 0);
}

std::string ServerNameOf(AdapterWindow* panel) {
  MainWindow* main = MainWindowOf(panel);
  if (!main) return "";
  const ServerList& servers = main->Servers();
  // The sign is tested before the cast, which would turn -1 into a very large index.
  if (main->currentServer < 0 || static_cast<size_t>(main->currentServer) >= servers.size()) return "";
  return servers[static_cast<size_t>(main->currentServer)].name;
}

void SetObjectText(UI_WINDOW_OBJECT* window, const char* name, const char* text, int style) {
  UI_WINDOW_OBJECT* object = window ? window->Find(name) : nullptr;
  if (!object) return;
  if (style) SetPromptStyle(object, style);
  object->SetText(text);
  object->Redisplay();
}

// ChangeFlags takes the bits to set first and the bits to clear second, so making an object
// selectable passes the flag second.
void SetSelectable(UI_WINDOW_OBJECT* object, bool selectable) {
  if (!object) return;
  if (selectable)
    object->ChangeFlags(0, WOF_NON_SELECTABLE);
  else
    object->ChangeFlags(WOF_NON_SELECTABLE, 0);
}
void SetSelectable(UI_WINDOW_OBJECT* window, const char* name, bool selectable) {
  SetSelectable(window ? window->Find(name) : nullptr, selectable);
}

void SetMarked(UI_WINDOW_OBJECT* window, const char* name, bool marked) {
  UI_WINDOW_OBJECT* object = window ? window->Find(name) : nullptr;
  if (!object) return;
  if (marked)
    object->ChangeStatus(WOS_SELECTED, 0);
  else
    object->ChangeStatus(0, WOS_SELECTED);
  object->Redisplay();
}
bool IsMarked(UI_WINDOW_OBJECT* window, const char* name) {
  UI_WINDOW_OBJECT* object = window ? window->Find(name) : nullptr;
  return object && (object->woStatus & WOS_SELECTED);
}

long NumberFieldValue(UI_WINDOW_OBJECT* window, const char* name) {
  auto* field = dynamic_cast<UIW_BIGNUM*>(window ? window->Find(name) : nullptr);
  return field ? field->Value() : 0;
}
void SetNumberField(UI_WINDOW_OBJECT* window, const char* name, long value) {
  auto* field = dynamic_cast<UIW_BIGNUM*>(window ? window->Find(name) : nullptr);
  if (!field) return;
  field->SetText(std::to_string(value).c_str());
  field->Redisplay();
}

int ShowRows(AdapterWindow* panel, int firstRow, int secondRow, int cancelCode) {
  AdapterPanelHost* host = panel ? panel->Host() : nullptr;
  if (host) return host->ShowMessageRows(firstRow, secondRow, cancelCode);
  // Without a host the second row is not shown.
  return ShowMessageRow(firstRow, cancelCode);
}

void PostEvent(EVENT_TYPE type, RAW_CODE raw, void* data, int32_t modifiers) {
  if (EventManager* events = UI_WINDOW_OBJECT::Events()) events->Put(UI_EVENT(type, raw, modifiers, data), Q_END);
}

void ShowHelp(UI_WINDOW_OBJECT* window, int context) {
  WinHelpA(window ? window->hwnd : nullptr, "RAID.HLP", HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

DeviceItem* RowDeviceItem(AdapterWindow* panel, UI_WINDOW_OBJECT* row, int* channel, int* target) {
  if (!panel || !row) return nullptr;
  int c = -1, t = -1;
  FindDrivePosition(row, &c, &t);
  if (c < 0 || t < 0) return nullptr;
  // The position is written before the item is looked up, so it can be set although the result is
  // null; when no position is found the outputs keep their values.
  if (channel) *channel = c;
  if (target) *target = t;
  return panel->Item(c, t);
}

void SetRowPicture(UI_WINDOW_OBJECT* row, const char* bitmapName) {
  if (auto* button = dynamic_cast<UIW_BUTTON*>(row)) {
    button->LoadBitmap(bitmapName);
    button->Redisplay();
  }
}

EVENT_TYPE CloseHelpOrKitEvent(UIW_WINDOW* window, const UI_EVENT& event, int helpContext) {
  switch (event.type) {
    case KE_CLOSE:
      if (event.rawCode == CFGWIN_CLOSE_CONFIRMED) return window->UIW_WINDOW::Event(event);
      // Queued instead of closing at once, so that the window's cancel case can still ask and
      // refuse.
      PostEvent(EV_CANCEL);
      return event.type;
    case KE_HELP:
      ShowHelp(window, helpContext);
      return event.type;
    default:
      // The qualified name calls the kit's handler directly. A virtual call would reach the
      // window's own Event, which hands its unknown events to this function, and the two would
      // call each other without end.
      return window->UIW_WINDOW::Event(event);
  }
}

void FinishOnce(bool* finished, UI_WINDOW_OBJECT* window, EVENT_TYPE resultType, RAW_CODE raw) {
  if (*finished) return;
  *finished = true;
  // Queued ahead of the result, so the window's close comes first. The result carries the window's
  // address, so the window must outlive its close, as WOAF_NO_DESTROY provides for the definition
  // window.
  PostEvent(KE_CLOSE, CFGWIN_CLOSE_CONFIRMED);
  PostEvent(resultType, raw, window);
}

void DeviceStatusLineEvent(UI_WINDOW_OBJECT* window, AdapterWindow* panel, const UI_EVENT& event) {
  UI_WINDOW_OBJECT* line = window->Find("DEVICE_STATUSLINE");
  if (event.type == EV_DEVICE_PROPERTY) {
    int channel = -1, target = -1;
    FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
    if (line) {
      line->SetText(" ");
      line->Redisplay();
    }
    if (channel >= 0 && target >= 0 && target != 7) ShowPhysicalDriveProperties(panel, channel, target);
    return;
  }
  if (!line) return;
  const char* text = " ";
  if (event.type == EV_DEVICE_HOVER) {
    int channel = -1, target = -1;
    FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
    // A hover over something that is not a drive row leaves the line as it is.
    if (channel < 0 || target < 0) return;
    text = TargetInfoText(DeviceIndex(channel, target));
    if (!text) return;
  }
  // Repeated hovers over one drive would otherwise redraw the line each time.
  if (std::strcmp(line->Text(), text) == 0) return;
  line->SetText(text);
  line->Redisplay();
}

void ReadLogicalDriveFields(UI_WINDOW_OBJECT* window, LogicalDriveParams* params) {
  const int level = GetListSelection(window, "RAID_TYPE_LIST", 1);
  if (level >= 0 && level < 4) params->raidLevel = kRaidLevelByEntry[level];
  const int stripe = GetListSelection(window, "STRIPE_SIZE_LIST", 1);
  if (stripe >= 0 && stripe < 7) params->stripeSizeKB = kStripeKBByEntry[stripe];
  const int write = GetListSelection(window, "WRITE_POLICY_LIST", 1);
  // Entry 0 is stored as 1 and entry 1 as 0, while the read and cache policies are stored as their
  // entry index.
  if (write == 0 || write == 1) params->writePolicy = write == 0 ? 1 : 0;
  const int read = GetListSelection(window, "READ_POLICY_LIST", 1);
  if (read >= 0) params->readPolicy = read;
  const int cache = GetListSelection(window, "CACHE_POLICY_LIST", 1);
  if (cache >= 0) params->cachePolicy = cache;
  // Unlike the list values above, this is overwritten in any case, with 0 when the window has no
  // such field.
  params->sizeMB = static_cast<int32_t>(NumberFieldValue(window, "DRIVE_SIZE"));
}
