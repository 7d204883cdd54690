/*
 * Builds and runs the enclosure view: a column of device pictures, a lamp and three indicator
 * buttons for each channel. The constructor fills the lists from the panel's display image and
 * creates one EnclosureStatus record per channel in the shared table. A pressed indicator is
 * traced back to its channel and kind, and the matching record opens its list; a chosen device row
 * opens the drive's properties. DrawItem paints the logos and the lamps, whose names
 * FillChannelList has set. OpenEnclosureView keeps to one view through OpenView, which the
 * constructor sets and the destructor clears.
 */
#include "windows/enclosure/enclosure_window.h"

#include <cstdio>
#include <cstring>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/graphics/device_drag_list.h"
#include "windows/enclosure/enclosure_state.h"
#include "windows/enclosure/enclosure_status.h"
#include "windows/properties/physical_drive_properties.h"

namespace {

constexpr ULONG_PTR kEnclosureHelpContext = 95;
constexpr int kAdapterTarget = 7;
constexpr int kListTop = 40;
constexpr int kListWidth = 105;
constexpr int kListHeight = 79;
constexpr int kIndicatorTop = 155;
constexpr int kIndicatorStep = 42;
constexpr int kIndicatorWidth = 40;
constexpr int kLogoTop = 37;
constexpr int kLampLeft = 16;
constexpr int kLampTop = 75;

const char* const kIndicatorPictures[] = {"fan", "powersupply", "cold"};

// The dispatcher's count is held to 1 through kMaxChannels, because it bounds loops over the fixed
// arrays of lists, lamps and indicators: 0 gives 1, and a count above the limit gives the limit.
int Channels() {
  const int count = Dispatcher().ChannelCount;
  return count < 1 ? 1 : (count > kMaxChannels ? kMaxChannels : count);
}

}  // namespace

// Two channels have positions of their own, while one channel takes the first of the three-channel
// positions: channel 0 stands at 44 with one or three channels and at 188 with two. A channel
// without a place gives 0.
int EnclosureListLeft(int channelCount, int channel) {
  static constexpr int kOneOrThree[] = {44, 315, 601};
  static constexpr int kTwo[] = {188, 458};
  if (channel < 0 || channel >= kMaxChannels) return 0;
  if (channelCount == 2) return channel < 2 ? kTwo[channel] : 0;
  return kOneOrThree[channel];
}

int EnclosureIndicatorLeft(int channelCount, int channel) {
  static constexpr int kOneOrThree[] = {34, 305, 590};
  static constexpr int kTwo[] = {184, 455};
  if (channel < 0 || channel >= kMaxChannels) return 0;
  if (channelCount == 2) return channel < 2 ? kTwo[channel] : 0;
  return kOneOrThree[channel];
}

// Unlike the list positions, a single logo has its own place, so channel 0 stands at 215, 115 or
// 15 for one, two or three channels. The test against channelCount keeps the index inside the
// table chosen for a count of 1 to 3.
int EnclosureLogoLeft(int channelCount, int channel) {
  static constexpr int kOne[] = {215};
  static constexpr int kTwo[] = {115, 305};
  static constexpr int kThree[] = {15, 205, 405};
  if (channel < 0 || channel >= channelCount) return 0;
  if (channelCount == 1) return kOne[0];
  if (channelCount == 2) return kTwo[channel];
  return kThree[channel];
}

// A kind outside 0-2 gets the fan picture, which keeps the table index in range, but the kind
// field still holds the value given.
EnclosureIndicator::EnclosureIndicator(int left, int top, int channelNumber, int indicatorKind)
    : UIW_BUTTON(left, top, kIndicatorWidth, "", 0x220, 0x41, nullptr, EV_INDICATOR_PRESSED,
                 kIndicatorPictures[indicatorKind >= 0 && indicatorKind < 3 ? indicatorKind : 0]),
      channel(channelNumber),
      kind(indicatorKind) {}

EnclosureIndicator::~EnclosureIndicator() = default;

EVENT_TYPE EnclosureIndicator::Event(const UI_EVENT& event) { return UIW_BUTTON::Event(event); }

EnclosureWindow::EnclosureWindow(const char* screenName, AdapterWindow* panel) : UIW_WINDOW(screenName), panel_(panel) {
  woStatus |= WOS_OWNERDRAW;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  // Set during construction, so OpenEnclosureView finds this view from here on and builds no
  // second one.
  EnclosureValues().OpenView = this;
  const int count = Channels();
  int32_t wide[kMaxChannels] = {0, 0, 0};
  // Marks the wide channels; without a panel all three stay 0 and the lists are built as not wide.
  if (panel_ != nullptr) panel_->FindWideChannels(wide);
  for (int c = 0; c < count; ++c) {
    char name[24];
    std::snprintf(name, sizeof name, "CHANNELVT_%d", c);
    channelLists_[c] = new DeviceDragList(EnclosureListLeft(count, c), kListTop, kListWidth, kListHeight, name, c,
                                          wide[c] != 0);
    FillChannelList(channelLists_[c], c);
    Add(channelLists_[c]);
  }
  closeButton_ = Find("CLOSE_BUTTON");
  cancelButton_ = Find("CANCEL_BUTTON");
  helpButton_ = Find("HELP_BUTTON");
  EnclosureStatusTableType& table = EnclosureStatusTable();
  for (int c = 0; c < count; ++c) {
    // A record still in the table would be lost when the pointer is overwritten, so it is deleted
    // first; on an empty entry this does nothing.
    delete table[static_cast<size_t>(c)];
    // The constructor of the record reads the enclosure's pages and waits for them, so building
    // the view can take a while.
    table[static_cast<size_t>(c)] = new EnclosureStatus(c, this);
    for (int k = 0; k < 3; ++k) {
      indicators_[c][k] =
          new EnclosureIndicator(EnclosureIndicatorLeft(count, c) + k * kIndicatorStep, kIndicatorTop, c, k);
      Add(indicators_[c][k]);
    }
  }
}

EnclosureWindow::~EnclosureWindow() {
  // Every record the view made is deleted once, whatever the channel count has become since.
  for (EnclosureStatus*& status : EnclosureStatusTable()) {
    // The owner test leaves alone any record that belongs to another view.
    if (status != nullptr && status->owner == this) {
      delete status;
      status = nullptr;
    }
  }
  if (EnclosureValues().OpenView == this) EnclosureValues().OpenView = nullptr;
}

// Compares addresses only and never looks inside `object`, so the data of any event can be passed
// in before its type is known.
EnclosureIndicator* EnclosureWindow::IndicatorOf(const void* object) const {
  for (const auto& channel : indicators_)
    for (EnclosureIndicator* indicator : channel)
      if (indicator != nullptr && indicator == object) return indicator;
  return nullptr;
}

EVENT_TYPE EnclosureWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case KE_HELP: {
      UIW_WINDOW* main = panel_ && panel_->Host() ? panel_->Host()->Window() : nullptr;
      WinHelpA(main ? main->hwnd : hwnd, "RAID.HLP", HELP_CONTEXT, kEnclosureHelpContext);
      return event.type;
    }
    case EV_OK:
    case EV_CANCEL:
      if (EventManager* events = EventManager::Current()) {
        // Both events are queued instead of closing the window here, while its own Event is still
        // running. EV_ENCLOSURE_DONE carries the original code, so its receiver can tell OK from
        // Cancel.
        events->Put(UI_EVENT(KE_CLOSE));
        events->Put(UI_EVENT(EV_ENCLOSURE_DONE, event.type, 0, this));
      }
      return event.type;
    case EV_INDICATOR_PRESSED: {
      EnclosureIndicator* indicator = IndicatorOf(event.data);
      // Covers a press whose data is not one of this view's buttons, and keeps the channel inside
      // the table.
      if (indicator == nullptr || indicator->channel < 0 || indicator->channel >= kMaxChannels) return event.type;
      EnclosureStatus* status = EnclosureStatusTable()[static_cast<size_t>(indicator->channel)];
      if (status == nullptr) return event.type;
      if (indicator->kind == ENCLOSURE_FAN) status->ShowFans();
      else if (indicator->kind == ENCLOSURE_POWER_SUPPLY) status->ShowPowerSupplies();
      else status->ShowTemperatures();
      return event.type;
    }
    case EV_DEVICE_PROPERTY: {
      auto* row = static_cast<UI_WINDOW_OBJECT*>(event.data);
      int channel = -1;
      // The row's parent tells which channel it belongs to; a row from elsewhere leaves channel at
      // -1 and is ignored.
      for (int c = 0; c < kMaxChannels; ++c)
        if (row != nullptr && channelLists_[c] != nullptr && row->parent == channelLists_[c]) channel = c;
      if (channel < 0) return event.type;
      // The row number is the target number, because FillChannelList adds one row per target in
      // ascending order, empty ones included.
      const int target = channelLists_[channel]->ItemIndex(row);
      if (target < 0 || target == kAdapterTarget) return event.type;
      ShowPhysicalDriveProperties(panel_, channel, target);
      return event.type;
    }
    default: return UIW_WINDOW::Event(event);
  }
}

EVENT_TYPE EnclosureWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  // The base class draws first, so that the bitmaps end up on top of the window's own background.
  UIW_WINDOW::DrawItem(event, ccode);
  const int count = Channels();
  for (int c = 0; c < count; ++c) {
    const int x = EnclosureLogoLeft(count, c);
    BlitResourceBitmap("logo", this, x, kLogoTop);
    // With two channels, the logo of channel 1 is at 305 and its lamp at 321. An empty lamp name,
    // as for a list not yet filled, counts as green.
    BlitResourceBitmap(lampNames_[c][0] ? lampNames_[c] : "glight", this, x + kLampLeft, kLampTop);
  }
  // The children are native windows of their own and are painted by theirs: asking them to
  // redisplay from here would paint this window again, without end.
  return 1;
}

// Adds rows without removing earlier ones, so it expects an empty list. Without a panel each row
// shows the adapter picture and the lamp is green.
void EnclosureWindow::FillChannelList(UIW_VT_LIST* list, int channel) {
  if (list == nullptr || channel < 0 || channel >= kMaxChannels) return;
  bool failed = false;
  for (int t = 0; t < kTargetsPerChannel; ++t) {
    const char* picture = "ADAPTER";
    if (panel_ != nullptr) {
      const DeviceEntry& entry = panel_->DisplayImage().devices[static_cast<size_t>(DeviceIndex(channel, t))];
      switch (entry.kind) {
        case DEV_KIND_EMPTY: picture = "hdhandle_1"; break;
        case DEV_KIND_DISK:
          picture = entry.state == DEV_FAILED ? "hdhandle_3" : "hdhandle_2";
          // One failed disk is enough to turn the channel's lamp red, and later healthy ones do
          // not turn it back; other kinds of device have no influence.
          failed = failed || entry.state == DEV_FAILED;
          break;
        case DEV_KIND_TAPE: picture = "tphandle"; break;
        case DEV_KIND_CDROM: picture = "cdhandle"; break;
        case DEV_KIND_PROCESSOR: picture = "PROCESSOR"; break;
        default: picture = "ADAPTER"; break;
      }
    }
    list->Add(new UIW_BUTTON(0, 0, 1, "", 0x20, 1, nullptr, 0, picture));
  }
  std::snprintf(lampNames_[channel], sizeof lampNames_[channel], "%s", failed ? "rlight" : "glight");
}

EnclosureWindow* OpenEnclosureView(AdapterWindow* panel) {
  WindowManager* windows = WindowManager::Current();
  if (panel == nullptr) return nullptr;
  if (EnclosureWindow* open = EnclosureValues().OpenView) {
    if (windows) windows->Attach(open);  // brought to the front
    return open;
  }
  // The wait cursor covers the page reads made while the view is being constructed.
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  auto* view = new EnclosureWindow("RAIDSCRN.DAT~ENCLOSURE_MANAGE", panel);
  if (windows) windows->Attach(view);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  return view;
}
