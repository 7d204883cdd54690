// The main window: the kit window "MAIN_RAID_WINDOW" of the screen file, titled with the
// screen's title and the version, completed in code with three toolbars, the channel views,
// the eight logical-drive captions, the device status line, the trash, the server combo box
// (which owns the adapter panel) and a native prompt-help window. It owns the request queue
// and the poll device for the whole run. Its timer (id 1, 2000 ms) runs a dispatcher pass on
// every tick.
//
// Layout, in the kit's mini-cells of the window's design metrics (the screen file's
// MAIN_RAID_WINDOW gives them):
//   TOOLBAR_1 "Configuration"  (704, 2)    Display, Print, Auto, Custom, Reset
//   TOOLBAR_2                  (704, 67)   View Log, Rebuild Rate, Re-Scan, the enclosure alert
//   TOOLBAR_3 "Drag && Drop"   (704, 115)  FORMAT, REBUILD, INIT and PARITY drop targets
//   TRASH_BUTTON               (754, 179)
//   LDISP1_i, LDISP_i          (140 + 57 i, 40 / 49), the logical-drive icons above them
//   CHANNEL_c, CHANNELVT_c     (24 / 245 / 468 or as few channels, 71 / 82)
//   DEVICE_STATUSLINE          (26, 162)
// A group is as high as its children need (its last row included); the tool column's groups
// and the trash then stand one below the other (StackToolColumn moves them down as needed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/requests/event_loop/poll_device.h"
#include "engine/requests/request_queue.h"
#include "engine/transport/command_sender.h"
#include "platform/kit/controls.h"
#include "remote/line_status_window.h"
#include "shell/commands/command_routes.h"
#include "shell/servers/server_list_file.h"

class AdapterPanelHost;
class AdapterWindow;
class DeviceItem;
class LogicalDriveButton;
struct PopupMenuRows;
class DriveActionButton;
class EnclosureAlertButton;
class LogicalDriveActionButton;
class ModemLine;
class ServerComboBox;

// The main window's timer and its period.
constexpr UINT_PTR MAIN_TIMER_ID = 1;
constexpr UINT MAIN_TIMER_PERIOD_MS = 2000;

// Channel-view placement.
constexpr int CHANNEL_VIEW_TOP = 82;
constexpr int CHANNEL_VIEW_WIDTH = 200;
constexpr int CHANNEL_VIEW_HEIGHT = 79;
constexpr int CHANNEL_HEADER_TOP = 71;

class MainWindow : public UIW_WINDOW, public LineStatusWindow {
public:
  // Builds the window from `screenName` while the please-wait window is in front: the
  // toolbars, the request queue (sending through `send`), the poll device (attached to the
  // event manager when working locally), the status line, the drop targets, the captions and
  // the server combo box. `servers` is owned from now on; `serverName` is not used;
  // `remoteLine` is the remote line (null: working locally). `clock` paces the poll device (null: the steady clock).
  MainWindow(const char* screenName, ServerList servers, const char* serverName, ModemLine* remoteLine,
             bool serverSwitchingAllowed, PollDevice::SecondsClock clock = nullptr,
             AdapterCommandSender send = SendAdapterCommand);
  // Deletes the server combo (with the adapter panel), the poll device, the request queue, the
  // toolbars, the target descriptions and the pop-up menus; stops timer 1 and destroys the
  // prompt-help window.
  ~MainWindow() override;

  // The command switch. Native messages: WM_CREATE makes the hatched brush, WM_ACTIVATEAPP 1
  // restores the window, WM_COMMNOTIFY follows the remote line, WM_COMMAND turns a pop-up
  // choice into its event (MenuCommand), WM_TIMER (any id) shows the change of RAID.LOG, runs
  // one dispatcher pass and, with the performance monitor on, queues one statistics sample;
  // WM_CTLCOLORSTATIC colours the prompt-help window and the array menu; WM_MOUSEMOVE blanks
  // the status line unless a channel list answered with EV_DEVICE_HOVER; WM_CLOSE is refused
  // while locked. The kit's S_DESTROYING deletes the brush. Program codes: the pop-ups, hover
  // and adapter choice here, the others to their family's handler (routes); while locked the
  // codes RefusedWhileLocked names are taken without effect. Everything else: the base window.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The base window's drawing, then the two etched frames "CHANNELS" and "LOGICAL DRIVES".
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  // Reads the adapter's channel count and makes the channel views, opens the server (the
  // adapter list and the panel), shows the logical-drive icons and the channel icons.
  void ConnectServer(const char* serverName);
  // Takes the server's views out: the adapter panel and its icons, the channel lists (their
  // rows destroyed) and headers (deleted), the server combo (the caller deletes it).
  void RemoveServerViews();
  // EV_SWITCH_SERVER: the views rebuilt for `serverName` under a wait window, with the poll
  // device running the dispatcher meanwhile.
  void SwitchServer(const char* serverName);
  // ChannelCount from the adapter (1 to 3; 2 when the inquiry fails, as the dispatcher
  // answers), then a channel list and header per channel.
  void CreateChannelViews();
  // The list "CHANNELVT_<channel>" and header "CHANNEL_<channel>" at `left`, replacing those
  // there were.
  void PlaceChannelView(int channel, int left);
  // The native "Static" child "PromptHelp" (hidden, 150 x 20 at 0, 0) that object hints use;
  // the one there was is destroyed first.
  void CreatePromptHelp();
  void DestroyPromptHelp();
  // While object identification is on: the prompt-help window emptied and hidden.
  void HidePromptHelp();
  // The icons of the "CHANNEL_%d" buttons of `window` from the display image: "chnl%d" with no
  // failed drive, "chnl%d_d" with one when `channelNumber` (1-3) names that channel, else
  // "chnl%d_f". Only icons that change are loaded.
  void UpdateChannelIcons(UI_WINDOW_OBJECT* window, int channelNumber);
  // The first device index from `index` on (below ChannelCount x 16) whose display state is
  // DEV_REBUILD; -1 when none.
  int NextRebuildingDevice(int index) const;
  // The diagnostics dialog for one drive: EV_OK with the test category (0-2) and type (0-1)
  // chosen (each left as it was when none is marked), or EV_CANCEL.
  EVENT_TYPE RunDiagnosticsDialog(int channel, int target, int* category, int* type);
  // The objects all access needs are made available (1) or not (0): the configuration menu
  // items and the configuration and drop-target buttons.
  void SetAccessMode(int allAccess);

  // ---- The command switch's own steps ----
  // A menu choice (the WM_COMMAND word) put at the tail of the kit's queue as its event, with
  // the menu selection as {channel, target} for a device menu or {selection, 0} for a
  // logical-drive or channel menu; the selection becomes -1. Any other id changes nothing.
  void MenuCommand(uint32_t commandId);
  // EV_LD_INITIALIZE {drive, flag} sent to the main window for each logical drive from
  // `first` to the panel's logical-drive count - 1.
  void RepeatForLogicalDrives(int32_t first, int32_t flag);
  // The pop-up menus, built afresh (the previous ones destroyed) and kept in popupMenu and
  // popupSubmenu. Each returns the pop-up.
  HMENU ShowChannelMenu(int channel, int unused = 0);
  HMENU ShowLogicalDriveMenu(uint8_t mode, LogicalDriveButton* icon);
  HMENU ShowDiskMenu(DeviceItem* item);
  HMENU ShowProcessorMenu(DeviceItem* item);
  // The lock (mode 0) or unlock (mode 1) dialog: EV_OK when the screen was locked or unlocked,
  // else EV_CANCEL.
  EVENT_TYPE RunLockDialog(int mode);
  // Unlocked (1) or locked (0): the window's buttons, lists, combo box, TOOLBAR_1 and menu bar
  // are made available or not; the performance monitor window comes back or leaves.
  void SetScreenLock(int unlocked);
  // The pop-ups of EV_LD_MENU, EV_DEVICE_MENU and EV_CHANNEL_BUTTON_1-3, tracked at their
  // object; the device menu then drops the EV_DEVICE_MENU events queued meanwhile.
  EVENT_TYPE OpenLogicalDriveMenu(const UI_EVENT& event);
  EVENT_TYPE OpenDeviceMenu(const UI_EVENT& event);
  EVENT_TYPE OpenChannelMenu(const UI_EVENT& event);
  void DrainDeviceMenuRequests();
  EVENT_TYPE OpenArrayMenu(const UI_EVENT& event);
  // While locked: what a re-read or a monitor made available again is made unavailable.
  void HoldScreenLock();
  void AttachRemoteLine(ModemLine* line);
  void SetSelectedFile(const char* path);
  int FirstChannel() const { return firstChannelShown; }
  ModemLine* RemoteLine() const { return remoteLine_; }

  // The status window of the remote line: one statistics sample for the performance monitor
  // with the adapter's logical-drive count.
  bool PerformanceMonitorOn() const override { return performanceMonitorOn != 0; }
  void QueueStatisticsSample() override;
  // Keeps `bitmapName` as the modem picture and draws it in the modem button's place.
  void ShowModemActivity(const char* bitmapName) override;

  RequestQueue* Queue() const { return requestQueue_.get(); }
  PollDevice* Poll() const { return pollDevice_.get(); }
  ServerComboBox* ServerCombo() const { return serverCombo_; }
  void SetServerCombo(ServerComboBox* combo) { serverCombo_ = combo; }
  AdapterWindow* Panel() const;
  // The main window as the adapter panel sees it.
  AdapterPanelHost* PanelHost() const { return panelHost_.get(); }
  const ServerList& Servers() const { return servers_; }
  HWND PromptHelpWindow() const { return promptHelp_; }
  bool SoundOn() const { return soundSwitch != 0; }

  HWND arrayMenuHandle = nullptr;
  int32_t channelIconState[3] = {0, 0, 0};
  int32_t menuSelection = -1;
  HMENU popupMenu = nullptr;
  HMENU popupSubmenu = nullptr;
  int32_t serverSwitchingAllowed;
  int32_t toolboxShown = 1;
  int32_t firstChannelShown = 0;
  UIW_GROUP* firstToolbar = nullptr;
  UIW_GROUP* secondToolbar = nullptr;
  int32_t configurationModified = 0;
  int32_t locked = 0;
  char lockPassword[32] = {};
  // The file the file selection window handed back (empty when none); any length.
  std::string selectedFile;
  int32_t rebuildRate = 1;
  int32_t hintShown = 0;
  UI_WINDOW_OBJECT* performanceMonitorWindow = nullptr;
  int32_t performanceMonitorOn = 0;
  int32_t soundSwitch = 0;
  int32_t alarmSilenced = 0;
  int32_t performanceSample[6][8] = {};
  int32_t currentServer = 0;
  int32_t pendingRequest = 0;
  EnclosureAlertButton* alertButton = nullptr;
  DriveActionButton* formatTarget = nullptr;
  DriveActionButton* rebuildTarget = nullptr;
  LogicalDriveActionButton* initializeTarget = nullptr;
  LogicalDriveActionButton* checkTarget = nullptr;
  DriveActionButton* trash = nullptr;
  char modemStatusBitmap[20] = {};
  // 1 while the session has all access (SetAccessMode).
  int32_t allAccessMode = 0;
  // The handlers of the command families (tests replace them).
  CommandRoutes routes;

private:
  void BuildToolbars();
  void BuildDropTargets();
  void BuildCaptions();
  void HideMenuItems();
  void HideOperationWindows();
  void StackToolColumn();
  void DrawGroupFrames(HDC dc);
  void ShowStatusText(const char* text);
  // The native messages (timer, remote line, menu choices, colours of the coloured statics,
  // mouse moves), and the program codes after the lock's refusals.
  EVENT_TYPE NativeEvent(const UI_EVENT& event);
  EVENT_TYPE ProgramEvent(const UI_EVENT& event);
  void DeleteStaticBrush();
  // Replaces the pop-up menu (and its submenu) with one built from `rows`.
  HMENU InstallPopupMenu(const PopupMenuRows& rows);

  ServerList servers_;
  // The yellow cross-hatched background of the prompt-help window and the array menu.
  HBRUSH staticBrush_ = nullptr;
  ModemLine* remoteLine_ = nullptr;
  HWND promptHelp_ = nullptr;
  ServerComboBox* serverCombo_ = nullptr;
  std::unique_ptr<RequestQueue> requestQueue_;
  std::unique_ptr<PollDevice> pollDevice_;
  std::unique_ptr<AdapterPanelHost> panelHost_;
  // The menu items taken out of ADAPTER_MENU; kept (not shown) until the window goes.
  ObjectList removedMenuItems_;
};

// Takes `item` out of the pull-down or pop-up menu that holds it, without deleting it. A null
// or orphan item does nothing.
void RemoveMenuItem(UI_WINDOW_OBJECT* menu, UI_WINDOW_OBJECT* item);
