// The main window: the kit window "MAIN_RAID_WINDOW" of the screen file, titled with the
// screen's title and the version. It owns the request queue and the poll device for the whole
// run, and the server combo box (which owns the adapter panel). Its timer (id 1, 2000 ms) runs
// a dispatcher pass on every tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/requests/event_loop/poll_device.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/window.h"
#include "shell/servers/server_list_file.h"

class ServerComboBox;

// The main window's timer and its period.
constexpr UINT_PTR MAIN_TIMER_ID = 1;
constexpr UINT MAIN_TIMER_PERIOD_MS = 2000;

class MainWindow : public UIW_WINDOW {
public:
  // Builds the window from `screenName` while the please-wait window is in front: the request
  // queue, the poll device (attached to the event manager when working locally) and the server
  // combo box. `servers` is owned from now on; `serverName` is not used; `remoteLine` is none
  // in this system. `clock` paces the poll device (null: the steady clock).
  MainWindow(const char* screenName, ServerList servers, const char* serverName, void* remoteLine,
             bool serverSwitchingAllowed, PollDevice::SecondsClock clock = nullptr);
  // Stops timer 1, deletes the server combo (with the adapter panel), the poll device and the
  // request queue, destroys the prompt-help window.
  ~MainWindow() override;

  // WM_TIMER, whatever the timer: the log button shows the change of RAID.LOG, then a
  // dispatcher pass; then the window's own handling. EV_SWITCH_SERVER switches the views.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  // Reads the adapter's channel count and opens the server (the adapter list and the panel).
  void ConnectServer(const char* serverName);
  // Takes the server's views out: the adapter panel and the server combo (the caller deletes
  // the combo).
  void RemoveServerViews();
  // EV_SWITCH_SERVER: the views rebuilt for `serverName` under a wait window, with the poll
  // device running the dispatcher meanwhile.
  void SwitchServer(const char* serverName);
  // The channel count of the current adapter into ChannelCount (1 to 3; 2 when the inquiry
  // fails, as the dispatcher answers).
  void CreateChannelViews();
  // The native "Static" child "PromptHelp" (hidden, 150 x 20 at 0, 0) that object hints use.
  void CreatePromptHelp();
  // While object identification is on: the prompt-help window emptied and hidden.
  void HidePromptHelp();
  // The first device index from `index` on (below ChannelCount x 16) whose display state is
  // DEV_REBUILD; -1 when none.
  int NextRebuildingDevice(int index) const;
  // The objects all access needs are made available (1) or not (0).
  void SetAccessMode(int allAccess);
  void AttachRemoteLine(void* line);
  void* RemoteLine() const { return remoteLine_; }

  RequestQueue* Queue() const { return requestQueue_.get(); }
  PollDevice* Poll() const { return pollDevice_.get(); }
  ServerComboBox* ServerCombo() const { return serverCombo_; }
  void SetServerCombo(ServerComboBox* combo) { serverCombo_ = combo; }
  const ServerList& Servers() const { return servers_; }
  HWND PromptHelpWindow() const { return promptHelp_; }
  bool SoundOn() const { return soundSwitch != 0; }

  int32_t serverSwitchingAllowed;
  int32_t toolboxShown = 1;
  int32_t firstChannelShown = 0;
  int32_t configurationModified = 0;
  int32_t locked = 0;
  int32_t rebuildRate = 1;
  int32_t hintShown = 0;
  int32_t performanceMonitorOn = 0;
  int32_t soundSwitch = 0;
  int32_t alarmSilenced = 0;
  int32_t performanceSample[6][8] = {};
  int32_t currentServer = 0;
  int32_t pendingRequest = 0;
  int32_t channelIconState[3] = {0, 0, 0};
  // 1 while the session has all access (SetAccessMode).
  int32_t allAccessMode = 0;
  char modemStatusBitmap[20] = {};

private:
  ServerList servers_;
  void* remoteLine_ = nullptr;
  HWND promptHelp_ = nullptr;
  ServerComboBox* serverCombo_ = nullptr;
  std::unique_ptr<RequestQueue> requestQueue_;
  std::unique_ptr<PollDevice> pollDevice_;
};
