/*
 * Runs the program from start-up to exit. WinMain builds the objects one after another into a
 * local ProgramObjects, each step relying on the ones before it, and ChooseServer settles the
 * server and the access mode before the main window exists. RunMainLoop then takes events from the
 * queue, filters a few and hands the others to the window manager. The ends that come after the
 * display is built go through TakeDown, which copes with a half-built program; Shutdown reaches
 * the same objects through gProgram, because it can be called from deep inside the run.
 */
#include "shell/startup/win_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/logs/event_log_source.h"
#include "engine/logs/log_file.h"
#include "engine/logs/operation_notices.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/pending_events.h"
#include "engine/sessions/session_state.h"
#include "engine/transport/execute_command.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/machine.h"
#include "platform/kit/display.h"
#include "platform/kit/help_system.h"
#include "platform/kit/object_factory.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/main_window/exit_checks.h"
#include "shell/main_window/main_window.h"
#include "shell/screen_file/kit_storage.h"
#include "shell/servers/login.h"
#include "shell/servers/server_combo_box.h"
#include "shell/servers/server_selection_window.h"
#include "shell/shell_state.h"
#include "shell/startup/app_window_manager.h"
#include "shell/startup/command_line.h"
#include "shell/startup/shell_user_interface.h"
#include "shell/startup/shutdown.h"

namespace {

constexpr const char* kMessageCaption = "Trevalon Keystage(TM) Message";
constexpr size_t kNoticeTextMax = 79;
constexpr size_t kLogLineMax = 99;
// Keys the main loop keeps from the main window: Alt+S and F3.
constexpr RAW_CODE kAltS = 0x0873;
constexpr RAW_CODE kF3 = 0x0072;

// Everything a run builds, for the ends to take down again.
struct ProgramObjects {
  // Stays empty when the current directory could not be read; directoryChanged is then left false
  // and nothing is restored at the end.
  std::string savedDirectory;
  bool directoryChanged = false;
  WindowsDisplay* display = nullptr;
  EventManager* events = nullptr;
  AppWindowManager* windows = nullptr;
  ScreenFile* screenFile = nullptr;
  ScreenFileStorage* storage = nullptr;
  UI_HELP_SYSTEM* help = nullptr;
  std::unique_ptr<EmbeddedMachine> machine;
  MainWindow* main = nullptr;
  // The engine is given the address of this member, so it must be told to forget it before the
  // ProgramObjects goes out of scope.
  ShellUserInterface ui;
  KitMessageDialog dialog;
};
// Set only while WinMain is running. It points at a local of WinMain, so it must not outlive that
// call.
ProgramObjects* gProgram = nullptr;

void CloseSemaphore() {
  if (HANDLE semaphore = Shell().InstanceSemaphore) {
    Shell().InstanceSemaphore = nullptr;
    CloseHandle(semaphore);
  }
}

// Takes down what the run built, in the order the objects depend on each other. With
// `logOut` the session is closed first, while the queue and the machine still stand.
void TakeDown(ProgramObjects& p, bool logOut) {
  // Every pointer is tested or may be null for delete, and is cleared afterwards, so this can run
  // at any stage of start-up. WinHelp is told to quit first because the call needs the window
  // manager's native window.
  if (p.windows) WinHelpA(p.windows->NativeWindow(), HELP_FILE_NAME, HELP_QUIT, 0);
  // LogOut works through the main window's queue, so it has to come before that window is deleted
  // below.
  if (logOut && p.main && Dispatcher().LoggedIn) LogOut(p.main->Queue());
  if (p.windows) {
    if (p.main) p.windows->Remove(p.main);
    // The front window is taken off before it is deleted, so the manager never holds a dead
    // pointer and First() moves on to the next one. The main window is spared here because p.main
    // is deleted on its own after the loop; deleting it in both places would free it twice.
    while (UI_WINDOW_OBJECT* window = p.windows->First()) {
      p.windows->Remove(window);
      if (window != p.main) delete window;
    }
    p.windows->mainWindow = nullptr;
  }
  delete p.main;
  p.main = nullptr;
  // The kit must drop its pointer before the storage goes, and the storage goes before the screen
  // file it was constructed on.
  SetDefaultStorage(nullptr);
  delete p.storage;
  p.storage = nullptr;
  delete p.screenFile;
  p.screenFile = nullptr;
  delete p.help;
  p.help = nullptr;
  Shell().HelpSystem = nullptr;
  // The window manager was built on the event manager and the display, so the three are deleted in
  // the reverse of their construction.
  delete p.windows;
  p.windows = nullptr;
  Shell().ProgramWindowManager = nullptr;
  Shell().MessageWindowManager = nullptr;
  delete p.events;
  p.events = nullptr;
  delete p.display;
  p.display = nullptr;
  SetEngineUserInterface(nullptr);
  p.machine.reset();
  if (p.directoryChanged) SetCurrentDirectoryA(p.savedDirectory.c_str());
  p.directoryChanged = false;
  CloseSemaphore();
}

// The folder of the program file: everything the program reads and writes is found there.
bool MakeProgramFolderCurrent(ProgramObjects& p, const StartupOptions& options) {
  char buffer[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // When the buffer is too small GetCurrentDirectoryA returns the size it needs, which is not
  // below sizeof buffer, so a directory that did not fit is never saved.
  if (n > 0 && n < sizeof buffer) p.savedDirectory.assign(buffer, n);
  std::string program = options.programPath;
  if (program.empty()) {
    n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A path that was cut short makes GetModuleFileNameA return the full buffer size; the test
    // rejects it rather than using a wrong folder.
    if (n > 0 && n < sizeof buffer) program.assign(buffer, n);
  }
  size_t cut = program.find_last_of("/\\");
  if (cut == std::string::npos) return true;
  // "C:\RAID\arraymgr.exe" gives "C:\RAID". With the only separator at position 0, as in
  // "/arraymgr", the separator itself is kept, since an empty folder name could not be made
  // current. A name without a separator has left the current directory as it is.
  std::string folder = cut == 0 ? program.substr(0, 1) : program.substr(0, cut);
  if (!SetCurrentDirectoryA(folder.c_str())) return false;
  p.directoryChanged = !p.savedDirectory.empty();
  return true;
}

// The server of the run. Returns 0 to go on, or the exit code of a run that ends here.
int ChooseServer(ProgramObjects& p, const char* commandLine, char* serverName, ServerList& servers,
                 bool& switchingAllowed, ModemLine*& remoteLine) {
  if (commandLine && *commandLine) ParseServerOption(commandLine, serverName);
  if (*serverName) {
    // No password comes with the command line: view-only access, and the one named server.
    switchingAllowed = false;
    Dispatcher().ViewOnlyMode = 1;
    ServerRecord named = MakeServerRecord(serverName, 0, "LOCAL");
    servers = ServerList{named};
    return 0;
  }
  char password[SERVER_FIELD_SIZE] = {};
  // The selection window gets the addresses of serverName, password and result, so these must live
  // until it is deleted. A result of 1 means OK was pressed; it starts at 0, which counts as
  // Cancel.
  int32_t result = 0;
  auto* window = new ServerSelectionWindow("RAIDSCRN.DAT~SERVER_SELECTION_1", serverName, password, &result,
                                           SERVER_LIST_FILE_NAME);
  // Without a server list file there is nothing to choose from: the first built-in server is
  // taken, view-only, and the window is never shown. BuiltInServerList must therefore hold at
  // least one record.
  if (window->NoFile()) {
    delete window;
    servers = BuiltInServerList();
    std::snprintf(serverName, SERVER_FIELD_SIZE, "%s", servers.front().name);
    Dispatcher().ViewOnlyMode = 1;
    return 0;
  }
  p.windows->Attach(window);
  window->ShowPrompt();
  // A small event loop of its own, since the main loop is not running yet. It ends when the window
  // has been taken off the manager, or when no more events can come.
  UI_EVENT event;
  while (p.windows->IsAttached(window) && p.events->Get(event, Q_WAIT) == 0) p.windows->Event(event);
  std::memset(password, 0, sizeof password);
  // The list, the line and the access choice are read out now because the window that holds them
  // is deleted below.
  servers = std::move(window->ServerList());
  remoteLine = window->ModemLine();
  Dispatcher().ViewOnlyMode = window->AllAccess() ? 0 : 1;
  bool chosen = result == 1 && serverName[0] != '\0';
  if (!chosen && result == 1) {
    MessageBoxA(window->hwnd, MessageTable[MSG_SERVER_NOT_FOUND].text, kMessageCaption, MB_OK | MB_ICONHAND);
  }
  p.windows->Remove(window);
  delete window;
  if (chosen) return 0;
  // Nobody is logged in yet, so no log-out. This also sets p.windows to null, which is how WinMain
  // tells a Cancel, returning 0, from a chosen server, which returns 0 as well.
  TakeDown(p, false);
  return result == 1 ? static_cast<int>(EXIT_FAILED) : 0;
}

// One notification record off the pending queue, on a tick of timer 1.
void TakeNotification(MainWindow* main, WindowManager* windows) {
  PollDevice* poll = main->Poll();
  PendingEvent record;
  // Takes at most one record a tick; the others wait in the queue for later ticks.
  if (!poll || !poll->pending() || poll->pending()->Pop(&record) == 0) return;
  AdapterWindow* panel = main->ServerCombo() ? main->ServerCombo()->Panel() : nullptr;
  const char* text = nullptr;
  // Stays a default event for EV_NOTIFY_ADAPTER_CHANGED and for unknown codes, and is still sent
  // to the main window at the end.
  UI_EVENT forward;
  switch (record.code) {
    case EV_NOTIFY_CONFIG_CHANGED:
      if (record.rereadFlag && panel) panel->Reread(2);
      forward = UI_EVENT(record.forwardCode, record.channel, record.index);
      break;
    case EV_NOTIFY_PREDICTIVE_FAILURE:
      if (panel) panel->Reread(1);
      text = "Predictive failure detected";
      forward = UI_EVENT(record.forwardCode, record.channel, record.index);
      break;
    case EV_NOTIFY_ENCLOSURE:
      forward = UI_EVENT(EV_NOTIFY_ENCLOSURE, record.channel, record.index);
      break;
    case EV_NOTIFY_ADAPTER_CHANGED:
      if (record.rereadFlag && panel) {
        panel->Reread(2);
        panel->CheckAdapter();
      }
      break;
    default: break;
  }
  Dispatcher().PollGuard = 0;
  if (text) {
    std::string notice(text, std::min(std::strlen(text), kNoticeTextMax));
    // The prefix has 17 characters, so the 27 of the predictive failure text make a line of 44.
    // Even a notice of the full 79 gives 96, within kLogLineMax.
    std::string line = "Notify message : " + notice;
    if (line.size() > kLogLineMax) line.resize(kLogLineMax);
    WriteLogLine(line);
  }
  // The front window hears of a changed configuration before the main window gets the forwarded
  // event; when the main window is in front it receives both.
  if (record.code == EV_NOTIFY_CONFIG_CHANGED)
    if (UI_WINDOW_OBJECT* front = windows->First()) front->Event(UI_EVENT(EV_CONFIG_CHANGED_NOTICE));
  // An answer of -1 means the main window did not take the event, so the record is posted again
  // instead of being lost.
  if (main->Event(forward) == -1) PostNotification(record);
}

bool IsMouseMove(UINT message) { return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE; }

// The program's event loop, one event a turn, until KE_EXIT or no window is left.
void RunMainLoop(ProgramObjects& p) {
  MainWindow* main = p.main;
  // Keeps its value over turns in which an event is dropped. That is harmless, because a value
  // that ends the loop would already have ended it.
  EVENT_TYPE answer = 0;
  do {
    UI_EVENT event;
    if (p.events->Get(event, Q_WAIT) != 0) break;  // nothing can ever arrive
    bool mouseMoved = false;
    // Native messages are only looked at here; they still go to the window manager further down.
    if (event.type == E_MSWINDOWS) {
      UINT message = event.message.message;
      if (message == WM_LBUTTONDOWN) {
        if (HWND help = main->PromptHelpWindow()) {
          ShowWindow(help, SW_HIDE);
          SetWindowTextA(help, "");
        }
        main->hintShown = 0;
      } else if (IsMouseMove(message)) {
        mouseMoved = true;
      } else if (message == WM_TIMER && event.message.wParam == MAIN_TIMER_ID) {
        TakeNotification(main, p.windows);
      }
    }
    ShowOperationMessage(p.dialog, p.windows, event.type, event.rawCode, event.modifiers);
    // Asked only now because the notification and the operation message above may have changed
    // which window is in front.
    bool mainInFront = p.windows->First() == main;
    if (event.type == E_KEY && (event.rawCode == kAltS || event.rawCode == kF3)) {
      // With the main window in front the key is dropped; any other front window still gets it.
      if (!mainInFront) answer = p.windows->Event(event);
    } else if (event.type == KE_CLOSE && mainInFront) {
      // A refused exit swallows the close request: it is not passed on, so the main window stays
      // open.
      if (ConfirmExit(main) == 1) answer = KE_EXIT;
    } else {
      answer = p.windows->Event(event);
    }
    // hintShown is cleared at the end of each turn, so if it is still 0 here, handling this mouse
    // move raised no hint and the old one is hidden.
    if (mouseMoved && !main->hintShown)
      if (HWND help = main->PromptHelpWindow()) {
        ShowWindow(help, SW_HIDE);
        SetWindowTextA(help, "");
      }
    main->hintShown = 0;
  } while (answer != KE_EXIT && answer != S_NO_OBJECT);
}

// A run that cannot go on after the server was chosen: the message, then the orderly end.
[[noreturn]] void EndWithRow(int row) {
  // The message comes first because Shutdown deletes the windows and does not return.
  ShowMessageRow(row);
  Shutdown();
}

}  // namespace

void Shutdown() {
  uint32_t code = Sessions().ProcessExitCode | EXIT_FAILED;
  if (gProgram) TakeDown(*gProgram, true);
  // ExitProcess does not unwind the stack, so the destructors of WinMain's locals never run;
  // TakeDown has to have done their work before this.
  ExitProcess(code);
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode, const StartupOptions& options) {
  StartProgramEventLog();
  if (previous) return 0;
  // Must come before the first value is stored in Shell(), or it would wipe it.
  ResetShellState();
  Shell().ProgramInstance = instance;
  ProgramObjects program;
  gProgram = &program;
  // Declared after program and so destroyed before it: on every return gProgram is cleared while
  // the object it points to still exists.
  struct Forget {
    ~Forget() { gProgram = nullptr; }
  } forget;

  if (!MakeProgramFolderCurrent(program, options)) return static_cast<int>(EXIT_FAILED);
  program.display = new WindowsDisplay(instance, previous, showMode);

  // One instance per machine: the name is created, or found taken, in one step.
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, INSTANCE_SEMAPHORE_NAME);
  if (semaphore && GetLastError() == ERROR_ALREADY_EXISTS) {
    // CreateSemaphoreA returns a valid handle even when the name was taken. It is not yet in
    // Shell(), so TakeDown would not close it.
    CloseHandle(semaphore);
    MessageBoxA(nullptr, "Already One instance is running.", kMessageCaption, MB_OK | MB_ICONSTOP);
    TakeDown(program, false);
    return 0;
  }
  if (!semaphore) {
    TakeDown(program, false);
    return static_cast<int>(EXIT_FAILED);
  }
  Shell().InstanceSemaphore = semaphore;

  std::string machineError;
  program.machine = StartEmbeddedMachine(adapter::Machine::DefaultDirectory(), &machineError);
  if (!program.machine) {
    std::string text = "The machine cannot be loaded: " + machineError;
    MessageBoxA(nullptr, text.c_str(), "Trevalon Keystage(TM) Error", MB_OK | MB_ICONSTOP);
    TakeDown(program, false);
    return static_cast<int>(EXIT_FAILED);
  }
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);

  if (!win32::WindowSystem::Current()) {
    TakeDown(program, false);
    return static_cast<int>(EXIT_FAILED);
  }
  program.events = new EventManager(program.display, 200, options.messageSource ? options.messageSource() : nullptr);
  program.windows = new AppWindowManager(program.display, program.events);
  Shell().ProgramWindowManager = program.windows;
  Shell().MessageWindowManager = program.windows;
  program.events->Add(new KeyboardDevice);
  program.events->Add(new MouseDevice);
  program.events->Add(new CaretDevice);
  program.windows->exitFunction = ExitFunction;

  program.screenFile = new ScreenFile;
  if (ScreenStatus status = program.screenFile->Open(SCREEN_FILE_NAME); status != ScreenStatus::OK) {
    MessageBoxA(nullptr, "Bad/No Screen File. Execution Stopped.", "Trevalon Keystage(TM) Error",
                MB_SYSTEMMODAL | MB_ICONSTOP);
    TakeDown(program, false);
    return static_cast<int>(EXIT_FAILED);
  }
  // Storage, user function table and bitmaps are in place before ChooseServer constructs the first
  // window named after the screen file.
  program.storage = new ScreenFileStorage(*program.screenFile);
  SetDefaultStorage(program.storage);
  UI_WINDOW_OBJECT::SetUserTable(UserFunctionTable);
  RegisterProgramBitmaps();
  SetEngineUserInterface(&program.ui);

  char serverName[SERVER_FIELD_SIZE] = {};
  ServerList servers;
  bool switchingAllowed = true;
  ModemLine* remoteLine = nullptr;
  // A null window manager with end at 0 is a Cancel: ChooseServer has already taken everything
  // down, so nothing of program may be used.
  if (int end = ChooseServer(program, commandLine, serverName, servers, switchingAllowed, remoteLine); end != 0 || !program.windows)
    return end;

  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW1");
  Shell().CurrentWaitWindow = wait;
  program.windows->Attach(wait);
  program.help = new UI_HELP_SYSTEM(HELP_FILE_NAME, program.windows);
  Shell().HelpSystem = program.help;
  program.events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);

  // The main window exists before the login because LogIn sends its requests through main's queue.
  // The server list is moved into it and must not be used here afterwards.
  program.main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", std::move(servers), serverName, remoteLine,
                                switchingAllowed, options.seconds);
  MainWindow* main = program.main;
  program.windows->Attach(main);

  // A refused login leaves every later request unrun: the run cannot go on. Without any
  // adapter behind the port no session can open, and that is what the user is told.
  if (!LogIn(main->Queue(), serverName))
    EndWithRow(Sessions().AdapterPorts.count == 0 ? MSG_NO_ADAPTER : MSG_OPEN_SERVER_FAILED);
  // Attached a second time because the main window was attached after it; it stays up while the
  // server is connected.
  program.windows->Attach(wait);

  main->ConnectServer(serverName);
  main->SetAccessMode(Dispatcher().ViewOnlyMode == 0 ? 1 : 0);

  program.windows->Remove(wait);
  delete wait;

  if (!main->RemoteLine()) SetTimer(main->hwnd, MAIN_TIMER_ID, MAIN_TIMER_PERIOD_MS, nullptr);
  main->AttachRemoteLine(remoteLine);
  program.windows->mainWindow = main;
  program.windows->Attach(main);
  main->CreatePromptHelp();
  // The poll device leaves the event manager when there is no remote line, but main keeps it:
  // TakeNotification still reads its pending queue on the timer ticks.
  if (!main->RemoteLine()) program.events->Subtract(main->Poll());
  // Devices are numbered 16 to a channel: 35 is posted as channel 2, target 3. Each search starts
  // behind the last find, and a negative answer ends it. The events wait in the queue until the
  // main loop runs.
  for (int device = main->NextRebuildingDevice(0); device >= 0; device = main->NextRebuildingDevice(device + 1))
    program.events->Put(UI_EVENT(EV_MARK_REBUILDING, device / 16, device % 16), Q_END);
  if (AdapterWindow* panel = main->ServerCombo() ? main->ServerCombo()->Panel() : nullptr) panel->CheckAdapter();
  program.events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);

  RunMainLoop(program);
  TakeDown(program, true);
  return 0;
}
