// The enclosure view "RAIDSCRN.DAT~ENCLOSURE_MANAGE": for every channel of the adapter in use
// the targets as slot pictures, a lamp (red with a failed disk) and three indicators (fans,
// power supplies, temperatures) that open the lists of the channel's enclosure processor.
// Modeless; the window manager deletes it on its close. One view is open at a time.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "platform/kit/window.h"

class AdapterWindow;
class DeviceDragList;

// An indicator's value: the view opens the list of its kind for its channel.
constexpr EVENT_TYPE EV_INDICATOR_PRESSED = 15114;

constexpr int ENCLOSURE_FAN = 0;
constexpr int ENCLOSURE_POWER_SUPPLY = 1;
constexpr int ENCLOSURE_TEMPERATURE = 2;

// One indicator button: width 40, value EV_INDICATOR_PRESSED, the picture of its kind.
class EnclosureIndicator : public UIW_BUTTON {
public:
  EnclosureIndicator(int left, int top, int channel, int kind);
  ~EnclosureIndicator() override;
  EVENT_TYPE Event(const UI_EVENT& event) override;

  int32_t channel;
  int32_t kind;
};

class EnclosureWindow : public UIW_WINDOW {
public:
  EnclosureWindow(const char* screenName, AdapterWindow* panel);
  ~EnclosureWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  // One row per target 0-15 of `channel`, pictured from the display image; sets the lamp.
  void FillChannelList(UIW_VT_LIST* list, int channel);

  AdapterWindow* Panel() const { return panel_; }
  // One of the view's indicators, or null when `object` is none of them.
  EnclosureIndicator* IndicatorOf(const void* object) const;
  DeviceDragList* ChannelList(int channel) const { return (channel >= 0 && channel < 3) ? channelLists_[channel] : nullptr; }
  EnclosureIndicator* Indicator(int channel, int kind) const {
    return (channel >= 0 && channel < 3 && kind >= 0 && kind < 3) ? indicators_[channel][kind] : nullptr;
  }
  const char* LampName(int channel) const { return (channel >= 0 && channel < 3) ? lampNames_[channel] : ""; }

private:
  DeviceDragList* channelLists_[3] = {};
  char lampNames_[3][10] = {};
  EnclosureIndicator* indicators_[3][3] = {};
  UI_WINDOW_OBJECT* closeButton_ = nullptr;
  UI_WINDOW_OBJECT* cancelButton_ = nullptr;
  UI_WINDOW_OBJECT* helpButton_ = nullptr;
  AdapterWindow* panel_ = nullptr;
};

// Where the view's pieces stand for `channelCount` channels: the lists and the first
// indicator (mini-cells), the logo (pixels; the lamp stands 16 right and 38 below it).
int EnclosureListLeft(int channelCount, int channel);
int EnclosureIndicatorLeft(int channelCount, int channel);
int EnclosureLogoLeft(int channelCount, int channel);

// EV_ENCLOSURE_MANAGE and EV_ALERT_CLICKED: the view built and attached to the window manager,
// or the open one brought forward. Returns the view.
EnclosureWindow* OpenEnclosureView(AdapterWindow* panel);
