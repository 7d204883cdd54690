// What the logical-drive, batch and migration windows share: the band of channel lists and
// channel buttons they add, prompts and selectability by name, the main window's server name
// and channel icons, messages through the adapter panel's host, events posted at the tail of
// the kit's queue, and the scaling of design positions (mini-cells of the window's metrics)
// to pixels for their painters.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config/config_arithmetic.h"
#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;
class DeviceItem;

// Where a window adds its channel lists: their tops (mini-cells) and the left edge of each by
// channel count (1, 2 or 3 channels).
struct ChannelBandLayout {
  int buttonTop;
  int listTop;
  int lefts[3][3];  // lefts[count - 1][channel]
};
// The channels in use, 1 to 3 (ChannelCount held to that range).
int ChannelsInUse();
// Adds, for every channel in use, the list "CHANNELVT_%d" (200 x 79 mini-cells, a scroll bar
// on a wide channel) and above it the not selectable button "CHANNEL_%d" with "chnl%d".
void AddChannelBand(UIW_WINDOW* window, AdapterWindow* panel, const ChannelBandLayout& layout);
// The main window's channel icons given to the "CHANNEL_%d" buttons of `window` (nothing when
// the panel sits in no main window).
void UpdateWindowChannelIcons(AdapterWindow* panel, UI_WINDOW_OBJECT* window);
// The name of the server the main window shows; "" when the panel sits in no main window.
std::string ServerNameOf(AdapterWindow* panel);

// The prompt (or any object) `name` of `window` shows `text` in `style` (0: style unchanged).
void SetObjectText(UI_WINDOW_OBJECT* window, const char* name, const char* text, int style = 0);
// Makes the object selectable or not (WOF_NON_SELECTABLE with the flags-changed notice).
void SetSelectable(UI_WINDOW_OBJECT* object, bool selectable);
void SetSelectable(UI_WINDOW_OBJECT* window, const char* name, bool selectable);
// Gives the selected mark to, or takes it from, a button (status-changed notice).
void SetMarked(UI_WINDOW_OBJECT* window, const char* name, bool marked);
bool IsMarked(UI_WINDOW_OBJECT* window, const char* name);
// The value of a number field; 0 when it is missing.
long NumberFieldValue(UI_WINDOW_OBJECT* window, const char* name);
void SetNumberField(UI_WINDOW_OBJECT* window, const char* name, long value);

// One of the program's messages through the panel's host (rows as in ShowMessageRows).
int ShowRows(AdapterWindow* panel, int firstRow, int secondRow = -1, int cancelCode = 0);
// Puts an event at the tail of the kit's queue.
void PostEvent(EVENT_TYPE type, RAW_CODE raw = 0, void* data = nullptr, int32_t modifiers = 0);
// Windows Help "RAID.HLP" at `context`.
void ShowHelp(UI_WINDOW_OBJECT* window, int context);

// The tail every event switch of these windows shares: the close the window posts for itself
// closes it, any other close asks as Cancel does, the help key opens `helpContext`, and the
// rest goes to the kit's window.
EVENT_TYPE CloseHelpOrKitEvent(UIW_WINDOW* window, const UI_EVENT& event, int helpContext);
// Ends a window once: posts its own confirmed close and then `resultType` with `raw` and the
// window; nothing when `*finished` is already set.
void FinishOnce(bool* finished, UI_WINDOW_OBJECT* window, EVENT_TYPE resultType, RAW_CODE raw);
// The drive status line "DEVICE_STATUSLINE" of `window` on a drive row's events: a hover shows
// the drive's target text, leaving blanks it, and the property request blanks it and opens
// the physical drive's properties (not for the adapter's own target 7).
void DeviceStatusLineEvent(UI_WINDOW_OBJECT* window, AdapterWindow* panel, const UI_EVENT& event);

// RAID levels and stripe sizes (KB) by their entries in the logical-drive lists.
constexpr int kRaidLevelByEntry[4] = {0, 1, 3, 5};
constexpr int kStripeKBByEntry[7] = {2, 4, 8, 16, 32, 64, 128};
// Reads the level, stripe, policy lists and "DRIVE_SIZE" of a logical-drive window into
// `params` (a list with no choice leaves its value); spanArrays is the caller's.
void ReadLogicalDriveFields(UI_WINDOW_OBJECT* window, LogicalDriveParams* params);

// The device item of a drive row of a channel list; null for anything else.
DeviceItem* RowDeviceItem(AdapterWindow* panel, UI_WINDOW_OBJECT* row, int* channel = nullptr, int* target = nullptr);
// Gives a row a picture of the screen file and redraws it.
void SetRowPicture(UI_WINDOW_OBJECT* row, const char* bitmapName);

// Design positions (mini-cells of the window's design metrics) in pixels, as the kit lays out
// the window's regions.
struct DesignScale {
  const UI_WINDOW_OBJECT* window = nullptr;
  int X(int design) const { return window ? window->ScaleDesignPoint(design, 0).x : design; }
  int Y(int design) const { return window ? window->ScaleDesignPoint(0, design).y : design; }
};
inline DesignScale DesignScaleOf(const UI_WINDOW_OBJECT* window) { return DesignScale{window}; }

// Stripe sizes in KB by their 9-entry list index (512 bytes is 0 KB).
constexpr int kStripeKBByIndex[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
constexpr int kStripeIndex64KB = 7;
// The 9-entry list index of an image stripe code (1-9); -1 for a code outside it.
inline int StripeIndexOfCode(int code) { return code >= 1 && code <= 9 ? code - 1 : -1; }
