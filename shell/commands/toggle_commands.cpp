// The main window's menu switches (sound, alarm, object identification, toolbox, performance
// monitor), the cache flush, the monitor windows brought forward, help and the about box, the
// exit, the remote line's commands and the switch to another server.
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/logs/operation_notices.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/message_box.h"
#include "platform/win32/winhelp.h"
#include "platform/win32/winmm.h"
#include "remote/connect_request.h"
#include "remote/modem_line.h"
#include "remote/remote_connect.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/commands/failure_message.h"
#include "shell/commands/toggle_commands_state.h"
#include "shell/dialogs/about_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_items.h"
#include "shell/main_window/screen_lock.h"
#include "shell/servers/server_combo_box.h"
#include "shell/servers/server_selection_window.h"
#include "shell/shell_state.h"
#include "windows/performance/performance_graph.h"
#include "windows/progress/mdi_monitor_window.h"
#include "windows/progress/operation_flows.h"
#include "windows/progress/progress_state.h"

namespace {

// The one instance behind ToggleCommandsValues(); the rebuild-rate commands and the flush and
// connect commands here read and write the same object.
ToggleCommandsState gToggles;

constexpr int kRowYetToBeImplemented = 8;
constexpr int kRowNoLogicalDrive = 62;
constexpr int kRowLogicalDrivesNotSaved = 68;

// Events already waiting are handled first, and the handler that posts has returned to the event
// loop before this one is dispatched.
void PutAtTail(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

void SetItemText(MainWindow& main, const char* name, const char* text) {
  if (UI_WINDOW_OBJECT* item = main.Find(name)) {
    item->SetText(text);
    item->Redisplay();
  }
}

void Redisplay(UI_WINDOW_OBJECT* window) {
  if (window != nullptr) window->Event(UI_EVENT(KE_REDISPLAY));
}

void ToggleSound(MainWindow& main) {
  main.soundSwitch = main.soundSwitch ? 0 : 1;
  // Played only when the switch goes on, so the user hears that it works; SND_SYNC holds the
  // command until the sound has ended.
  if (main.soundSwitch) sndPlaySoundA("sound.wav", SND_SYNC);
}

// The flag is flipped first, and both the caption and the request follow its new value: from 0 it
// becomes 1, the menu then offers "Enable &Alarm", and REQ_ALARM_DISABLE goes out. The caption
// names what the next click does, not the present state.
void ToggleAlarm(MainWindow& main) {
  main.alarmSilenced = main.alarmSilenced ? 0 : 1;
  SetItemText(main, "ALARM_MENU", main.alarmSilenced ? "Enable &Alarm" : "Disable &Alarm");
  if (RequestQueue* queue = main.Queue()) {
    RequestBlock* block = NewRequestBlock();
    // Once queued, the block is left to FreeRequestRecord; it is freed here only if Enqueue
    // refuses it.
    if (queue->Enqueue(main.alarmSilenced ? REQ_ALARM_DISABLE : REQ_ALARM_ENABLE, Dispatcher().CurrentAdapter,
                       FreeRequestRecord, block) < 0)
      FreeRequestBlock(block);
  }
}

// Sends a single request and keeps no state: neither alarmSilenced nor the menu text changes.
void AlarmAction(MainWindow& main) {
  if (RequestQueue* queue = main.Queue()) {
    RequestBlock* block = NewRequestBlock();
    if (queue->Enqueue(REQ_ALARM_ACTION_2, 0, FreeRequestRecord, block) < 0) FreeRequestBlock(block);
  }
}

void ToggleObjectIdentification(MainWindow& main) {
  Shell().ObjectIdentificationOn = !Shell().ObjectIdentificationOn;
  SetItemText(main, "BALLOON_HELP",
              Shell().ObjectIdentificationOn ? "Object &Identification Off" : "Object &Identification On");
}

// toolboxShown holds the old state until the last line, so the branch below asks what was on the
// screen before the command. The toolbars are detached rather than deleted, because the same two
// objects are added again at the next toggle.
void ToggleToolbox(MainWindow& main) {
  if (main.toolboxShown) {
    // The parent test skips a toolbar that is absent or not in this window; its counterpart below
    // keeps one from being added twice.
    for (UIW_GROUP* toolbar : {main.firstToolbar, main.secondToolbar})
      if (toolbar != nullptr && toolbar->parent == &main) main.RemoveChild(toolbar);
    SetItemText(main, "HIDETOOLBOX", "&Display Toolbox");
  } else {
    // The prompt help is taken down before the toolbars come in and built again afterwards, so it
    // is created with them already in place.
    main.DestroyPromptHelp();
    for (UIW_GROUP* toolbar : {main.firstToolbar, main.secondToolbar})
      if (toolbar != nullptr && toolbar->parent != &main) main.Add(toolbar);
    main.CreatePromptHelp();
    SetItemText(main, "HIDETOOLBOX", "&Hide Toolbox");
  }
  Redisplay(&main);
  main.toolboxShown = main.toolboxShown ? 0 : 1;
}

// The monitor goes with its frame: a sample runs within its Enqueue, so none is in flight
// that could still name the frame.
void SwitchPerformanceOff(MainWindow& main) {
  SetItemText(main, "PERFORMANCE_MONI", "&Performance M&onitor On");
  if (UI_WINDOW_OBJECT* frame = main.performanceMonitorWindow) {
    // The frame is detached, then forgotten, then deleted. FrameOf and EV_SWITCH_SERVER read
    // performanceMonitorWindow, so it must be null before the object goes.
    if (WindowManager* windows = WindowManager::Current()) windows->Remove(frame);
    main.performanceMonitorWindow = nullptr;
    delete frame;
  }
  EnableMenuItemByName(&main, "PERFORM_WIN", 0);
  Redisplay(&main);
  main.performanceMonitorOn = 0;
}

void SwitchPerformanceOn(MainWindow& main, AdapterWindow& panel) {
  main.performanceMonitorOn = 1;
  SetItemText(main, "PERFORMANCE_MONI", "&Performance M&onitor Off");
  Redisplay(&main);
  auto* frame = new MdiMonitorWindow("RAIDSCRN.DAT~PERFORM_WINDOW", "PERFORMANCE MONITOR", 1);
  main.performanceMonitorWindow = frame;
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(frame);
  EnableMenuItemByName(&main, "PERFORM_WIN", 1);
  // Sent straight to the frame rather than queued, so the graphs are created, drawn and tiled in
  // this order before the first sample is asked for.
  frame->Event(UI_EVENT(EV_GRAPH_CREATE));
  frame->Event(UI_EVENT(KE_REDISPLAY));
  frame->Event(UI_EVENT(EV_MDI_TILE));
  if (main.RemoteLine() != nullptr) QueueStatisticsSample(main, panel.AdapterImage().logicalDriveCount);
}

// Switching off needs no condition. Switching on needs a logical drive in the adapter's image:
// with 0 there and 2 in the displayed image the user is told that the drives are not saved, with 0
// in both that there is none.
void TogglePerformance(MainWindow& main) {
  if (main.performanceMonitorOn) {
    SwitchPerformanceOff(main);
    return;
  }
  AdapterWindow* panel = main.Panel();
  if (panel == nullptr) return;
  if (panel->AdapterImage().logicalDriveCount != 0)
    SwitchPerformanceOn(main, *panel);
  else if (panel->DisplayImage().logicalDriveCount != 0)
    ShowCommandMessage(kRowLogicalDrivesNotSaved);
  else
    ShowCommandMessage(kRowNoLogicalDrive);
}

// The flush's result is kept here before the flow's callback frees its block.
int KeepFlushStatus(int32_t status, int32_t arg, RequestBlock* block) {
  gToggles.LastFlushStatus = status;
  return OnFlushCacheDone(status, arg, block);
}

// Enqueue runs the request to its end, so KeepFlushStatus has normally stored the result by the
// time the call returns. The status is read from gToggles and not from the block, which the flow's
// callback has freed by then.
void FlushCache(MainWindow& main) {
  RequestQueue* queue = main.Queue();
  if (queue == nullptr) return;
  main.pendingRequest = REQ_FLUSH_CACHE;
  RequestBlock* block = NewRequestBlock();
  block->owner = &main;
  block->context = queue;
  // Set before the request, so a flush whose callback never ran cannot pass for a success through
  // the 0 of an earlier one.
  gToggles.LastFlushStatus = REQUEST_PENDING;
  if (queue->Enqueue(REQ_FLUSH_CACHE, 0, KeepFlushStatus, block) < 0) {
    FreeRequestBlock(block);
    gToggles.LastFlushStatus = static_cast<int32_t>(CMD_FAILED);
  } else {
    // The request ran within Enqueue; one pass more for what its callback posted.
    if (EventManager* events = EventManager::Current()) {
      UI_EVENT next;
      // At most one event is taken, and without waiting; an empty queue just goes on to the
      // result.
      if (events->Get(next, Q_NO_BLOCK) == 0)
        if (WindowManager* windows = WindowManager::Current()) windows->Event(next);
    }
  }
  // Only 0 counts as success: a refused request and one still marked pending both end in the
  // failure message.
  if (gToggles.LastFlushStatus != 0)
    ShowSystemFailure();
  else
    main.pendingRequest = 0;
}

MdiMonitorWindow* FrameOf(MainWindow& main, EVENT_TYPE code) {
  switch (code) {
    case EV_FOCUS_REBUILD: return MonitorSlot(MonitorKind::Rebuild);
    case EV_FOCUS_INITIALIZE: return MonitorSlot(MonitorKind::Initialize);
    case EV_FOCUS_CHECK: return MonitorSlot(MonitorKind::CheckConsistency);
    // This window is held as a plain UI_WINDOW_OBJECT, so the cast is checked; a null pointer or
    // another type gives null, which FocusMonitor ignores.
    case EV_FOCUS_PERFORMANCE: return dynamic_cast<MdiMonitorWindow*>(main.performanceMonitorWindow);
    case EV_FOCUS_DIAGNOSTICS: return MonitorSlot(MonitorKind::Diagnostics);
    case EV_FOCUS_RECONSTRUCTION: return MonitorSlot(MonitorKind::Reconstruction);
    default: return nullptr;
  }
}

void FocusMonitor(MainWindow& main, EVENT_TYPE code) {
  MdiMonitorWindow* frame = FrameOf(main, code);
  if (frame == nullptr) return;
  // A minimized frame is restored; the focus is set directly only on one that is not minimized and
  // already has a native window.
  if (frame->woStatus & WOS_MINIMIZED) {
    frame->Event(UI_EVENT(KE_RESTORE));
    frame->Event(UI_EVENT(KE_RESTORE));
  } else if (frame->hwnd) {
    SetFocus(frame->hwnd);
  }
}

// Gives WinHelpA its owner window, or null when there is no window manager.
HWND ManagerWindow() {
  WindowManager* windows = WindowManager::Current();
  return windows != nullptr ? windows->NativeWindow() : nullptr;
}

// The event hands the request over, and the unique_ptr frees it on every way out. The window that
// sent it is closed in any case; a line is made only when modifiers is not 0 and an entry was
// chosen.
void ConnectRemote(MainWindow& main, const UI_EVENT& event) {
  std::unique_ptr<ConnectRequest> request(static_cast<ConnectRequest*>(event.data));
  if (request == nullptr) return;
  if (request->window != nullptr) {
    if (WindowManager* windows = WindowManager::Current()) windows->Remove(request->window);
    delete request->window;
    request->window = nullptr;
  }
  if (event.modifiers != 0 && request->entry != nullptr) {
    // A maker set in the toggle state takes the place of ConnectModemLine and gets the same four
    // arguments, so the code after it need not know which one ran.
    RemoteLineMaker make = gToggles.MakeRemoteLine;
    ModemLine* line = make != nullptr ? make(*request->entry, main.RemoteLine(), main.hwnd, &main)
                                      : ConnectModemLine(*request->entry, main.RemoteLine(), main.hwnd, &main);
    // A line that cannot be made has said so ("COM PORT Failure"); the program stays local.
    if (line != nullptr) {
      main.AttachRemoteLine(line);
      line->SetOwner(main.hwnd, &main);
    }
  }
  if (main.hwnd) KillTimer(main.hwnd, MAIN_TIMER_ID);
}

// The remote line has brought its server list: the user picks one of them, and the main
// window switches to it.
void OfferRemoteServers(MainWindow& main) {
  // The window gets the addresses of these three, so they must outlive it. They start zeroed, so
  // if the window never runs the name is an empty string.
  char name[SERVER_FIELD_SIZE] = {};
  char password[SERVER_FIELD_SIZE] = {};
  int32_t result = 0;
  auto* window = new ServerSelectionWindow("raidscrn.dat~SERVER_SELECTION_1", name, password, &result, "REMOTE.DES");
  WindowManager* windows = WindowManager::Current();
  EventManager* events = EventManager::Current();
  if (!window->NoFile() && windows != nullptr && events != nullptr) {
    windows->Attach(window);
    UI_EVENT next;
    // A modal wait of its own: it ends when the window is no longer attached or when handling an
    // event returns KE_CLOSE. Attachment is tested again before each event, since the last one may
    // have taken the window away.
    while (windows->Index(window) >= 0) {
      if (events->Get(next, Q_WAIT) != 0) continue;
      if (windows->Event(next) == KE_CLOSE) break;
    }
    // Leaving the loop through KE_CLOSE can find the window still attached, and it must be off the
    // manager before it is deleted below.
    windows->Remove(window);
  }
  // Taken by value while the window still exists; the combo box is filled from this list after the
  // delete.
  ServerList servers = window->ServerList();
  delete window;
  std::memset(password, 0, sizeof password);
  if (ServerComboBox* combo = main.ServerCombo()) combo->FillServerList(servers, name);
  const size_t length = std::strlen(name);
  // The event outlives this function and its local name, so it carries a heap copy, one byte
  // longer for the terminator: "ABC" takes 4. It must come from new[], because EV_SWITCH_SERVER
  // frees it through a unique_ptr<char[]>.
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  PutAtTail(UI_EVENT(EV_SWITCH_SERVER, 0, 0, copy));
  if (main.hwnd) KillTimer(main.hwnd, MAIN_TIMER_ID);
}

void OpenAbout() {
  auto* about = new AboutWindow("RAIDSCRN.DAT~ABOUT_WINDOW");
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(about);
}

}  // namespace

ToggleCommandsState& ToggleCommandsValues() { return gToggles; }
// This also drops a maker set in MakeRemoteLine, so the next connection goes through
// ConnectModemLine again.
void ResetToggleCommandsState() { gToggles = ToggleCommandsState{}; }

// Codes not listed here pass without effect, and the event's type is returned in either case.
EVENT_TYPE RunToggleCommand(MainWindow& main, const UI_EVENT& event) {
  switch (event.type) {
    case EV_TOGGLE_SOUND: ToggleSound(main); break;
    case EV_TOGGLE_ALARM: ToggleAlarm(main); break;
    case EV_ALARM_COMMAND: AlarmAction(main); break;
    case EV_TOGGLE_OBJECT_ID: ToggleObjectIdentification(main); break;
    case EV_TOGGLE_TOOLBOX: ToggleToolbox(main); break;
    case EV_TOGGLE_PERFORMANCE: TogglePerformance(main); break;
    case EV_FLUSH_CACHE: FlushCache(main); break;

    case EV_ABOUT: OpenAbout(); break;
    case EV_ABOUT_CLOSED: {
      // The box has posted itself from within its own Event, which has returned by now, so it can
      // be deleted here.
      auto* about = static_cast<UI_WINDOW_OBJECT*>(event.data);
      if (about != nullptr) {
        if (WindowManager* windows = WindowManager::Current()) windows->Remove(about);
        delete about;
      }
      break;
    }
    case EV_RECONSTRUCT_DETAILS: MessageBoxA(main.hwnd, "reconst details", "msg box", MB_OK); break;
    case EV_NOT_IMPLEMENTED_16050:
      main.HidePromptHelp();
      ShowCommandMessage(kRowYetToBeImplemented);
      break;
    case 16041: case 16042: case 16043: case 16044: case 16045: case 16046:
    case EV_NOT_IMPLEMENTED_16060:
      ShowCommandMessage(kRowYetToBeImplemented);
      break;
    // The window is only taken off the manager; unlike EV_ABOUT_CLOSED, this does not delete it.
    case EV_FORGET_WINDOW:
      if (auto* window = static_cast<UI_WINDOW_OBJECT*>(event.data))
        if (WindowManager* windows = WindowManager::Current()) windows->Remove(window);
      break;
    case EV_NOTIFY_ENCLOSURE:
      // An alert raises the button; further alerts keep it raised (a toggle would show a
      // second failure as "Alert Ok"). Opening the view from it lowers it.
      if (main.alertButton != nullptr) main.alertButton->ShowAlert(true);
      break;

    case EV_FOCUS_REBUILD: case EV_FOCUS_INITIALIZE: case EV_FOCUS_CHECK: case EV_FOCUS_PERFORMANCE:
    case EV_FOCUS_DIAGNOSTICS: case EV_FOCUS_RECONSTRUCTION:
      FocusMonitor(main, event.type);
      break;

    case KE_HELP:
    case EV_HELP_INDEX:
      WinHelpA(ManagerWindow(), "RAID.HLP", HELP_INDEX, 0);
      break;
    case EV_EXIT:
      // Exit takes the same path as closing the window: KE_CLOSE is queued behind the waiting
      // events. A locked screen ignores the command.
      if (!ScreenLocked(&main)) PutAtTail(UI_EVENT(KE_CLOSE));
      break;

    case EV_REMOTE_WINDOW:
    case EV_HANGUP:
    case EV_CONNECTOR_INFO:
      ShowCommandMessageAs(kRowYetToBeImplemented, MessageTable[kRowYetToBeImplemented].kind, nullptr);
      break;
    case EV_CONNECT_REMOTE: ConnectRemote(main, event); break;
    case EV_REMOTE_SERVER_LIST: OfferRemoteServers(main); break;
    case EV_SWITCH_SERVER: {
      // Takes over the array made in OfferRemoteServers and frees it at the end of this case; an
      // event without data switches to the empty name.
      std::unique_ptr<char[]> name(static_cast<char*>(event.data));
      // Another server's counters: the monitor's next sample is a new baseline.
      if (auto* frame = dynamic_cast<MdiMonitorWindow*>(main.performanceMonitorWindow))
        for (PerformanceGraph* graph : {frame->firstGraph, frame->secondGraph})
          if (graph != nullptr) graph->series.Restart();
      main.SwitchServer(name ? name.get() : "");
      break;
    }
    default: return event.type;
  }
  return event.type;
}
