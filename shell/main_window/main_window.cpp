/*
 * Builds the main window, replaces the parts of it that belong to one server and routes its
 * events. The constructor makes the toolbars, request queue, poll device, drop targets, captions
 * and combo box; ConnectServer adds the channel views and opens the server whose panel supplies
 * the adapter images. Event hands Windows messages to NativeEvent, whose timer branch runs the
 * request queue, and passes the other events through the lock check to ProgramEvent. The
 * destructor takes the parts down in an order set by the pointers between them.
 */
#include "shell/main_window/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/logs/log_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/window_manager.h"
#include "remote/modem_line.h"
#include "remote/remote_connect.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/graphics/channel_device_list.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/commands/command_steps.h"
#include "shell/main_window/main_window_panel_host.h"
#include "shell/main_window/screen_lock.h"
#include "shell/main_window/main_window_state.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"

namespace {

MainWindowState gValues;

constexpr int kToolbarLeft = 704;
constexpr int kToolbarWidth = 170;
// Where the modem picture of the remote line is drawn.
constexpr int kModemPictureX = 225;
constexpr int kModemPictureY = 2;
constexpr int kToolButtonWidth = 84;
constexpr uint16_t kHintButtonFlags = WOF_MINICELL | WOF_JUSTIFY_CENTER;

// The frames were drawn for mini-cells of 0.7 x 2.4 pixels; they scale with the window's.
constexpr double kFrameDesignMiniWidth = 0.7;
constexpr double kFrameDesignMiniHeight = 2.4;

UIW_PROMPT* Caption(int left, int top, const char* name) {
  // Wide enough for what the views write there, and narrower than the icon spacing.
  auto* prompt = new UIW_PROMPT(left, top, 50, " ", WOF_MINICELL);
  prompt->stringID = name;
  SetPromptStyle(prompt, 2);
  return prompt;
}

}  // namespace

MainWindowState& MainWindowValues() { return gValues; }
void ResetMainWindowState() { gValues = MainWindowState{}; }

// Unlinks the item without deleting it, so the caller has to keep or delete it; HideMenuItems
// hands such items to removedMenuItems_.
void RemoveMenuItem(UI_WINDOW_OBJECT* menu, UI_WINDOW_OBJECT* item) {
  if (item == nullptr) return;
  ObjectList* items = menu != nullptr ? static_cast<ObjectList*>(menu->QueryInfo(INFO_CHILD_LIST, nullptr)) : nullptr;
  // When `menu` is null or is not the list that holds the item, the item's own list is used,
  // because subtracting it from a foreign list would not unlink it.
  if (items == nullptr || item->List() != items) items = item->List();
  if (items == nullptr) return;
  item->DestroyNative();
  items->Subtract(item);
  item->parent = nullptr;
  if (menu != nullptr) menu->Redisplay();
}

// Builds the window but connects to no server: that is ConnectServer's work. The queue has to
// exist before the poll device, which keeps a pointer to it, and the tool column is stacked last,
// when its groups are in place.
MainWindow::MainWindow(const char* screenName, ServerList servers, const char*, ModemLine* remoteLine,
                       bool switchingAllowed, PollDevice::SecondsClock clock, AdapterCommandSender send)
    : UIW_WINDOW(screenName), serverSwitchingAllowed(switchingAllowed ? 1 : 0) {
  Shell().MainWindowInstance = this;
  // The ordinary end takes the main window off the screen; only its creator deletes it.
  woAdvancedFlags |= WOAF_NO_DESTROY;
  alarmSilenced = 0;
  std::memset(performanceSample, 0, sizeof performanceSample);

  char title[128];
  // Both numbers are printed in hexadecimal, the second padded to two digits, so " 3.05b" follows
  // the text that the screen file gave the window.
  std::snprintf(title, sizeof title, "%s %x.%02x%c", Text(), 3, 5, 'b');
  SetText(title);

  serverCombo_ = nullptr;
  woStatus |= WOS_OWNERDRAW;
  remoteLine_ = remoteLine;
  ActiveModemLine = remoteLine;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  performanceMonitorOn = 0;
  soundSwitch = 0;
  toolboxShown = 1;

  HideMenuItems();
  BuildToolbars();

  requestQueue_ = std::make_unique<RequestQueue>(std::move(send));
  PublishRequestQueue(requestQueue_.get());
  pollDevice_ = std::make_unique<PollDevice>(requestQueue_.get(), this, std::move(clock));
  // With a remote line the poll device is not put on the event manager; SwitchServer makes the
  // same distinction.
  if (!remoteLine_)
    if (EventManager* events = EventManager::Current()) events->Add(pollDevice_.get());

  if (WindowManager* windows = WindowManager::Current())
    if (UI_WINDOW_OBJECT* front = windows->First()) pollDevice_->SetWaitButton(front->Find("BUTTON_ID"));
  pollDevice_->SetWaitFlag(1);

  firstChannelShown = 0;
  servers_ = std::move(servers);

  BuildDropTargets();

  configurationModified = 0;
  locked = 0;
  pendingRequest = 0;
  rebuildRate = 1;
  pollDevice_->SetWaitFlag(0);

  std::snprintf(modemStatusBitmap, sizeof modemStatusBitmap, "%s", remoteLine_ ? "modemon" : "modemoff");
  std::fill(std::begin(channelIconState), std::end(channelIconState), 0);

  StyleHelpPrompts(this);
  for (const char* name : {"LSTATUS1", "LSTATUS2"})
    if (UI_WINDOW_OBJECT* prompt = Find(name)) {
      prompt->font = 0;
      SetPromptStyle(prompt, 4);
    }

  BuildCaptions();

  panelHost_ = std::make_unique<MainWindowPanelHost>(this);
  // Panel() returns null until this combo box exists, so the earlier steps of the constructor
  // cannot count on an adapter panel.
  serverCombo_ = new ServerComboBox(this, switchingAllowed);
  Add(serverCombo_);
  popupMenu = nullptr;
  popupSubmenu = nullptr;

  HideOperationWindows();
  StackToolColumn();
}

// Walks down the column and pushes an object down when its top lies above the end of the previous
// one plus a gap. Objects that already lie low enough stay where they are.
void MainWindow::StackToolColumn() {
  // Each group's frame holds its last row, which starts where the design ends the group: the
  // next object of the column starts below it.
  constexpr int kGap = 3;
  const UI_CELL_METRICS m = RegionMetrics();
  const double miniHeight = static_cast<double>(m.cellHeight) * m.miniNumerator / m.miniDenominator;
  int below = 0;
  for (UI_WINDOW_OBJECT* object : {static_cast<UI_WINDOW_OBJECT*>(firstToolbar), static_cast<UI_WINDOW_OBJECT*>(secondToolbar),
                                   Find("TOOLBAR_3"), static_cast<UI_WINDOW_OBJECT*>(trash)}) {
    if (object == nullptr) continue;
    object->UpdateRegion();
    if (object->trueRegion.top < below) {
      // The overlap is in pixels and `relative` in mini-cells, and rounding up makes sure that it
      // is cleared. If the object above ends at 100, `below` is 104; a top at 100 and a mini-cell
      // height of 2.4 give 4 / 2.4, so the object moves 2 mini-cells.
      const int shift = static_cast<int>(std::ceil((below - object->trueRegion.top) / miniHeight));
      object->relative.top += shift;
      object->relative.bottom += shift;
      // The region has to be worked out again here, because the next step reads the moved object's
      // bottom from it.
      object->UpdateRegion();
    }
    below = object->trueRegion.bottom + 1 + kGap;
  }
}

MainWindow::~MainWindow() {
  if (serverCombo_) {
    Subtract(serverCombo_);
    delete serverCombo_;
    serverCombo_ = nullptr;
  }
  // The poll device was built with a raw pointer to the request queue, so it has to go before the
  // queue does.
  pollDevice_.reset();
  // The published pointer is cleared when it is still this window's queue; a queue that someone
  // else has published since then stays.
  if (PublishedRequestQueue() == requestQueue_.get()) PublishRequestQueue(nullptr);
  requestQueue_.reset();
  for (UIW_GROUP*& toolbar : {std::ref(firstToolbar), std::ref(secondToolbar)}) {
    if (!toolbar) continue;
    // A toolbar is taken out of the window before it is deleted, so that the window's child list
    // does not keep a dead pointer.
    if (toolbar->parent == this) Subtract(toolbar);
    delete toolbar;
    toolbar = nullptr;
  }
  // The alert button was added to the second toolbar, which has just been deleted, so the pointer
  // must not be used any more.
  alertButton = nullptr;
  if (hwnd) KillTimer(hwnd, MAIN_TIMER_ID);
  DestroyPromptHelp();
  for (auto& info : AdapterPanel().TargetInfoTable) info.reset();
  // DestroyMenu also destroys the submenus attached to a menu. The submenu goes first, since its
  // handle could already be dead after the main one.
  if (popupSubmenu) DestroyMenu(popupSubmenu);
  if (popupMenu) DestroyMenu(popupMenu);
  popupMenu = popupSubmenu = nullptr;
  removedMenuItems_.Destroy();
  DeleteStaticBrush();
  panelHost_.reset();
  // A newer main window may have registered itself by now, and its entry must survive.
  if (Shell().MainWindowInstance == this) Shell().MainWindowInstance = nullptr;
}

// ---- Construction steps ----

void MainWindow::HideMenuItems() {
  // These two stay visible in the menu and merely become unselectable, while the three adapter
  // menu items below are taken out altogether.
  for (const char* name : {"DIAGNOSTICS", "FWAREDOWNLOAD"})
    if (UI_WINDOW_OBJECT* item = Find(name)) item->ChangeFlags(WOF_NON_SELECTABLE, 0);
  UI_WINDOW_OBJECT* adapterMenu = Find("ADAPTER_MENU");
  for (const char* name : {"SPEAKER_SOUND", "ALARM_CONTROL", "SOUND_SEPARATOR"}) {
    UI_WINDOW_OBJECT* item = adapterMenu != nullptr ? adapterMenu->Find(name) : nullptr;
    if (item == nullptr) continue;
    item->ChangeFlags(WOF_NON_SELECTABLE, 0);
    RemoveMenuItem(item->parent, item);
    // Once out of the menu the item has no other owner. The list keeps it until the destructor
    // calls Destroy.
    removedMenuItems_.Add(item);
  }
}

void MainWindow::HideOperationWindows() {
  for (const char* name : {"REBUILD_WIN", "DIAG_EXTERNAL", "PERFORM_WIN", "RECONST_WIN", "INITIALIZE_WIN", "CHECK_WIN"})
    if (UI_WINDOW_OBJECT* item = Find(name)) item->ChangeFlags(WOF_NON_SELECTABLE, 0);
}

void MainWindow::BuildToolbars() {
  // The buttons stand in two columns 84 wide, at 1 and 85, so a row ends at 169 inside the group's
  // 170. Reset takes a whole row of 168.
  firstToolbar = new UIW_GROUP(kToolbarLeft, 2, kToolbarWidth, 50, "Configuration", WOF_MINICELL);
  firstToolbar->stringID = "TOOLBAR_1";
  firstToolbar->Add(new HintButton(1, 8, kToolButtonWidth, 15013, "eye", "BTN_DSPLCONFIG", "Display", this));
  firstToolbar->Add(new HintButton(85, 8, kToolButtonWidth, 15014, "print", "BTN_PRNTCONFIG", "Print", this));
  firstToolbar->Add(new HintButton(1, 25, kToolButtonWidth, 15011, "auto", "BTN_AUTOCONFIG", "Auto", this));
  firstToolbar->Add(new HintButton(85, 25, kToolButtonWidth, 15012, "fresh1", "BTN_CUSTOMCONFIG", "Custom", this));
  auto* reset = new UIW_BUTTON(1, 42, 168, "&Reset", 0x220, kHintButtonFlags, nullptr, 15015);
  reset->stringID = "BTN_RESETCONFIG";
  firstToolbar->Add(reset);
  Add(firstToolbar);

  secondToolbar = new UIW_GROUP(kToolbarLeft, 56, kToolbarWidth, 38, "", WOF_MINICELL);
  secondToolbar->stringID = "TOOLBAR_2";
  secondToolbar->Add(new HintButton(1, 4, kToolButtonWidth, 15030, "lens", "VIEW_LOG", "View Log", this));
  secondToolbar->Add(new HintButton(85, 4, kToolButtonWidth, 20050, "rebuildrt", "REBUILD_RATE", "Rebuild Rate", this));
  secondToolbar->Add(new HintButton(1, 21, kToolButtonWidth, 15018, "Rescan", "Rescan", "Re-Scan", this));
  alertButton = new EnclosureAlertButton(this, 85, 21, kToolButtonWidth, "alertok");
  secondToolbar->Add(alertButton);
  Add(secondToolbar);
}

void MainWindow::BuildDropTargets() {
  // A single blank, not an empty text, stands for "nothing to show" on the status line; the
  // mouse-move branch compares with exactly this text.
  auto* status = new UIW_PROMPT(26, 162, 640, " ", WOF_MINICELL | WOF_JUSTIFY_CENTER);
  status->stringID = "DEVICE_STATUSLINE";
  SetPromptStyle(status, 4);
  status->font = 1;
  Add(status);

  // The doubled ampersand shows as one; a single one would mark the next character as a keyboard
  // shortcut.
  auto* dragDrop = new UIW_GROUP(kToolbarLeft, 100, kToolbarWidth, 44, "Drag && Drop", WOF_MINICELL);
  dragDrop->stringID = "TOOLBAR_3";
  formatTarget = new DriveActionButton(DROP_FORMAT, 1, 8, kToolButtonWidth, "formatdisk", this);
  rebuildTarget = new DriveActionButton(DROP_REBUILD, 85, 8, kToolButtonWidth, "rebuilder", this);
  initializeTarget = new LogicalDriveActionButton(DROP_INITIALIZE, 1, 25, kToolButtonWidth, "initlogi", this);
  checkTarget = new LogicalDriveActionButton(DROP_CHECK, 85, 25, kToolButtonWidth, "paritylogi", this);
  dragDrop->Add(formatTarget);
  dragDrop->Add(rebuildTarget);
  dragDrop->Add(initializeTarget);
  dragDrop->Add(checkTarget);
  Add(dragDrop);

  // The trash is added to the window itself and not to a group, so StackToolColumn handles it as a
  // separate last object of the column.
  trash = new DriveActionButton(DROP_TRASH, 754, 179, 74, "trash", this);
  Add(trash);
}

void MainWindow::BuildCaptions() {
  // Captions follow the 57-wide drive icons: number 0 starts at 140 and number 7 at 539. At 50
  // wide each leaves 7 mini-cells before the next one. Every icon gets two, at heights 40 and 49.
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    Add(Caption(140 + 57 * i, 49, ("LDISP_" + n).c_str()));
    Add(Caption(140 + 57 * i, 40, ("LDISP1_" + n).c_str()));
  }
}

// ---- The per-server views ----

AdapterWindow* MainWindow::Panel() const { return serverCombo_ ? serverCombo_->Panel() : nullptr; }

// The channel views come first because making them settles ChannelCount, which UpdateChannelIcons
// reads at the end. The panel has to be open before the icons are drawn from its image.
void MainWindow::ConnectServer(const char* serverName) {
  CreateChannelViews();
  if (serverCombo_) serverCombo_->OpenServer(serverName, servers_);
  ShowLogicalDriveIcons(Panel(), 0);
  UpdateChannelIcons(this, 0);
}

// Asks the current adapter for its number of channels and places a list and a header for each one.
// The count is set to 3 while the inquiry runs and replaced by the checked answer.
void MainWindow::CreateChannelViews() {
  Dispatcher().ChannelCount = 3;
  RequestBlock* block = NewRequestBlock();
  uint8_t* answer = NewRequestBuffer(2);
  block->data = answer;
  block->status = REQUEST_PENDING;
  if (EventManager* events = EventManager::Current()) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
  RunRequestSync(block, REQ_GET_CHANNEL_COUNT, requestQueue_.get(), Dispatcher().CurrentAdapter, StoreRequestStatus);
  // The dispatcher answers 1 to 3, and 2 when the inquiry failed; a request that never ran
  // counts as failed.
  Dispatcher().ChannelCount = static_cast<int8_t>(answer[0] >= 1 && answer[0] <= 3 ? answer[0] : 2);
  // The block merely points at the buffer, so the two are freed separately, and not before the
  // answer byte has been read.
  FreeRequestBuffer(answer);
  FreeRequestBlock(block);
  for (int c = 0; c < Dispatcher().ChannelCount; ++c) PlaceChannelView(c, ChannelViewLeft(Dispatcher().ChannelCount, c));
}

// Replaces the views of one channel: old objects with the same names are unlinked and deleted
// first, so that Find cannot return a stale one. Names count from 0 and pictures from 1, so
// channel 0 has "CHANNELVT_0" and "chnl1".
void MainWindow::PlaceChannelView(int channel, int left) {
  const std::string c = std::to_string(channel);
  const std::string listName = "CHANNELVT_" + c;
  const std::string headerName = "CHANNEL_" + c;
  for (const std::string& name : {listName, headerName})
    if (UI_WINDOW_OBJECT* old = Find(name.c_str())) {
      // The old view is unlinked from its actual parent, which need not be this window, since Find
      // also reaches nested children.
      if (auto* holder = dynamic_cast<UIW_WINDOW*>(old->parent)) holder->Subtract(old);
      delete old;
    }
  Add(new ChannelDeviceList(left, CHANNEL_VIEW_TOP, CHANNEL_VIEW_WIDTH, CHANNEL_VIEW_HEIGHT, listName.c_str(), this,
                            channel, true));
  char bitmap[16];
  std::snprintf(bitmap, sizeof bitmap, "chnl%d", channel + 1);
  auto* header = new ChannelButton(this, 0, left, CHANNEL_HEADER_TOP, CHANNEL_VIEW_WIDTH, ("Channel " + std::to_string(channel + 1)).c_str(), 0x220, WOF_MINICELL,
                                   nullptr, EV_CHANNEL_BUTTON + channel, bitmap, nullptr);
  header->stringID = headerName;
  Add(header);
}

void MainWindow::RemoveServerViews() {
  if (serverCombo_) serverCombo_->RemoveAdapterWindow();
  // Goes through all three possible channels and not ChannelCount, so views are found whatever the
  // count is now.
  for (int c = 0; c < 3; ++c) {
    const std::string n = std::to_string(c);
    if (auto* list = dynamic_cast<UIW_VT_LIST*>(Find(("CHANNELVT_" + n).c_str()))) {
      if (auto* holder = dynamic_cast<UIW_WINDOW*>(list->parent)) holder->Subtract(list);
      list->QueryInfo(INFO_CLEAR_LIST, nullptr);
      delete list;
    }
    if (UI_WINDOW_OBJECT* header = Find(("CHANNEL_" + n).c_str())) {
      if (auto* holder = dynamic_cast<UIW_WINDOW*>(header->parent)) holder->Subtract(header);
      delete header;
    }
  }
  // The combo box is unlinked here but not deleted; SwitchServer deletes it right afterwards and
  // makes a new one.
  if (serverCombo_) Subtract(serverCombo_);
}

// Tears down the old server's views and builds the new ones behind a wait window. The prompt help
// is destroyed at the start and made again at the end, and pendingRequest stays 1 until the new
// server is connected.
void MainWindow::SwitchServer(const char* serverName) {
  pendingRequest = 1;
  EventManager* events = EventManager::Current();
  // Without a modem line the timer normally drives the request queue. For the duration of the
  // switch the timer is stopped and the poll device is put on the event manager instead; the end
  // of the method reverses both steps. The choice is stored so that both ends act alike.
  bool local = !ActiveModemLine;
  if (local) {
    if (hwnd) KillTimer(hwnd, MAIN_TIMER_ID);
    if (events) events->Add(pollDevice_.get());
  }
  DestroyPromptHelp();
  WindowManager* windows = WindowManager::Current();
  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW1");
  Shell().CurrentWaitWindow = wait;
  if (windows) windows->Attach(wait);

  RemoveServerViews();
  delete serverCombo_;
  serverCombo_ = new ServerComboBox(this, serverSwitchingAllowed != 0);
  Add(serverCombo_);
  ConnectServer(serverName);

  pendingRequest = 0;
  // The new server starts without unsaved changes and with the same rebuild rate value that the
  // constructor sets.
  configurationModified = 0;
  rebuildRate = 1;
  if (windows) windows->Remove(wait);
  delete wait;
  if (local) {
    if (events) events->Subtract(pollDevice_.get());
    if (hwnd) SetTimer(hwnd, MAIN_TIMER_ID, MAIN_TIMER_PERIOD_MS, nullptr);
  }
  CreatePromptHelp();
  // The new server may differ from the old one in view-only mode, so the menu items and buttons
  // are set again.
  SetAccessMode(Dispatcher().ViewOnlyMode == 1 ? 0 : 1);
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
}

// ---- The prompt-help window ----

void MainWindow::CreatePromptHelp() {
  // Removing the old window first makes repeated calls harmless to the handle: two help windows
  // cannot exist with one of them forgotten. Without a native main window the handle stays null.
  DestroyPromptHelp();
  promptHelp_ = hwnd ? CreateWindowExA(0, "Static", "PromptHelp", WS_CHILD | WS_BORDER | SS_CENTER, 0, 0, 150, 20,
                                       hwnd, nullptr, Shell().ProgramInstance, nullptr)
                     : nullptr;
}

void MainWindow::DestroyPromptHelp() {
  // Windows destroys child windows along with their parent, so the handle may be dead already;
  // IsWindow tests that before it is used.
  if (promptHelp_ && IsWindow(promptHelp_)) DestroyWindow(promptHelp_);
  promptHelp_ = nullptr;
}

void MainWindow::HidePromptHelp() {
  if (!Shell().ObjectIdentificationOn || !promptHelp_) return;
  SetWindowTextA(promptHelp_, "");
  ShowWindow(promptHelp_, SW_HIDE);
}

// ---- The channel icons ----

void MainWindow::UpdateChannelIcons(UI_WINDOW_OBJECT* window, int channelNumber) {
  AdapterWindow* panel = Panel();
  if (window == nullptr || panel == nullptr) return;
  const ConfigImage& image = panel->DisplayImage();
  // The clamp keeps `c` within the three channels the window has views for, even if the shared
  // count is out of range.
  const int channels = std::clamp<int>(Dispatcher().ChannelCount, 0, 3);
  for (int c = 0; c < channels; ++c) {
    int failed = 0;
    for (int t = 0; t < kTargetsPerChannel; ++t) failed += image.devices[static_cast<size_t>(DeviceIndex(c, t))].state == DEV_FAILED;
    auto* button = dynamic_cast<UIW_BUTTON*>(window->Find(("CHANNEL_" + std::to_string(c)).c_str()));
    if (button == nullptr) continue;
    // `channelNumber` counts from 1, and 0 names no channel. A single failed drive on channel
    // index 1 gives "chnl2_d" when channelNumber is 2, but "chnl2_f" when it is 0 or names another
    // channel. Two or more failed drives give the "_f" form in either case.
    int state = failed == 0 ? 0 : (failed == 1 && channelNumber == c + 1 ? 1 : 2);
    if (state == channelIconState[c]) continue;
    static constexpr const char* kForms[] = {"chnl%d", "chnl%d_d", "chnl%d_f"};
    char name[16];
    std::snprintf(name, sizeof name, kForms[state], c + 1);
    button->LoadBitmap(name);
    button->Redisplay();
    channelIconState[c] = state;
  }
}

int MainWindow::NextRebuildingDevice(int index) const {
  AdapterWindow* panel = Panel();
  // The leading :: picks the free function; without it the name would resolve to this member.
  return panel ? ::NextRebuildingDevice(panel->DisplayImage(), index, Dispatcher().ChannelCount) : -1;
}

void MainWindow::SetAccessMode(int allAccess) {
  allAccessMode = allAccess ? 1 : 0;
  auto apply = [allAccess](UI_WINDOW_OBJECT* object) {
    // An object that RememberWhileLocked takes is left alone here, so its selectable flag does not
    // change at this point.
    if (object == nullptr || RememberWhileLocked(object, allAccess != 0)) return;
    if (allAccess) object->ChangeFlags(0, WOF_NON_SELECTABLE);
    else object->ChangeFlags(WOF_NON_SELECTABLE, 0);
  };
  for (const char* name : {"AUTO_CONFIG", "CUSTOM_CONFIG", "SAVE_CONFIG", "EASY_CONFIG", "RESET_CONFIG", "FLUSH_CACHE",
                           "RBLD_RATE", "FORMAT_OPT", "LOG_CREATE", "LOG_DELETE", "LOG_INIT", "LOG_CHECK"})
    apply(Find(name));
  for (const char* name : {"BTN_AUTOCONFIG", "BTN_CUSTOMCONFIG", "BTN_RESETCONFIG", "REBUILD_BUTTON", "INIT_BUTTON",
                           "PARITY_BUTTON", "TRASH_BUTTON"}) {
    // The toolbar groups are searched before the window, and the first match is kept. A button
    // that is in none of them, such as one added straight to the window, is looked up through the
    // window itself.
    UI_WINDOW_OBJECT* button = nullptr;
    for (const char* holder : {"TOOLBAR_1", "TOOLBAR_2", "TOOLBAR_3"})
      if (UI_WINDOW_OBJECT* group = Find(holder); button == nullptr && group != nullptr) button = group->Find(name);
    apply(button != nullptr ? button : Find(name));
  }
  // A current child that has just become unavailable gives its place to a selectable one.
  if (current != nullptr && !current->IsSelectable()) Event(UI_EVENT(S_RESELECT_CURRENT));
}

void MainWindow::AttachRemoteLine(ModemLine* line) {
  // The member and the global pointer are set together: the WM_COMMNOTIFY branch reads the member,
  // while SwitchServer looks at the global to tell a local session from a remote one.
  remoteLine_ = line;
  ActiveModemLine = line;
}

void MainWindow::ShowModemActivity(const char* bitmapName) {
  if (bitmapName == nullptr) return;
  std::snprintf(modemStatusBitmap, sizeof modemStatusBitmap, "%s", bitmapName);
  BlitResourceBitmap(modemStatusBitmap, this, kModemPictureX, kModemPictureY);
}

void MainWindow::SetSelectedFile(const char* path) {
  selectedFile = path != nullptr ? path : "";
}

// ---- Events ----

void MainWindow::ShowStatusText(const char* text) {
  UI_WINDOW_OBJECT* status = Find("DEVICE_STATUSLINE");
  if (status == nullptr) return;
  // An unchanged text is not set again, but the style and the redisplay below are applied in
  // either case.
  if (std::strcmp(status->Text(), text) != 0) status->SetText(text);
  SetPromptStyle(status, 4);
  status->Event(UI_EVENT(KE_REDISPLAY));
}

// Handles Windows messages. A branch that ends in `break` goes on to the base window; the others
// return their own answer. Messages of child windows can arrive here too, which is why several
// branches compare message.hwnd with the window's own handle.
EVENT_TYPE MainWindow::NativeEvent(const UI_EVENT& event) {
  const MSG& message = event.message;
  switch (message.message) {
    case WM_CREATE:
      // As a COLORREF, 0xFFFF has full red and green and no blue, which is yellow. The brush is
      // made once and kept until DeleteStaticBrush.
      if (staticBrush_ == nullptr) staticBrush_ = CreateHatchBrush(HS_DIAGCROSS, 0xFFFF);
      break;
    case WM_CLOSE:
      // The close box, the window menu and Alt+F4 end nothing while the screen is locked.
      if (locked && message.hwnd == hwnd) return 0;
      break;
    case WM_ACTIVATEAPP:
      if (message.wParam == 1) Event(UI_EVENT(KE_RESTORE));
      break;
    case WM_COMMNOTIFY:
      // Bytes or an event on the remote line, whatever the flags say.
      if (remoteLine_ != nullptr)
        if (WindowManager* windows = WindowManager::Current(); windows && PollNotifiedLine(*remoteLine_, *windows))
          if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_REMOTE_SERVER_LIST), Q_END);
      break;
    case WM_COMMAND:
      if (message.hwnd == hwnd) MenuCommand(static_cast<uint32_t>(message.wParam));
      break;
    case WM_TIMER:
      if (message.hwnd == hwnd && hwnd) {
        if (Logs().LogChangedState == 1) {
          LoadScreenBitmap(Find("VIEW_LOG"), "lens_x", true);
          // Moving the state from 1 to 2 makes the changed picture load once instead of at every
          // timer tick.
          Logs().LogChangedState = 2;
        }
        // This is what moves queued requests forward in a local session, so stopping the timer
        // stalls them unless the poll device takes over, as in SwitchServer.
        if (requestQueue_) requestQueue_->RunRequests();
        if (performanceMonitorOn) ::QueueStatisticsSample(*this, 0);
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // For this message lParam carries the control's handle and wParam its device context.
      // Controls other than the prompt help and the array menu go to the base window.
      const auto control = reinterpret_cast<HWND>(message.lParam);
      const bool prompt = control != nullptr && control == promptHelp_;
      const bool arrayMenu = control != nullptr && control == arrayMenuHandle;
      if (!prompt && !arrayMenu) break;
      const auto dc = reinterpret_cast<HDC>(message.wParam);
      if (prompt) SetBkMode(dc, TRANSPARENT);
      else SetBkColor(dc, 0xFFFF);
      // The base window still sees the message, but its answer is dropped, because Windows paints
      // the control's background with the brush returned here.
      UIW_WINDOW::Event(event);
      if (staticBrush_ == nullptr) staticBrush_ = CreateHatchBrush(HS_DIAGCROSS, 0xFFFF);
      // The window system's brush handles are small numbers.
      return static_cast<EVENT_TYPE>(reinterpret_cast<intptr_t>(staticBrush_));
    }
    case WM_MOUSEMOVE: {
      // The flag tells whether the move hit a drive. It is raised before the base window handles
      // the message, and an EV_DEVICE_HOVER that arrives during that call lowers it. If it is
      // still up afterwards, no drive was under the mouse and the status line is blanked. This
      // needs the hover event to be delivered directly, not queued.
      MainWindowValues().DeviceHoverPending = true;
      EVENT_TYPE answer = UIW_WINDOW::Event(event);
      if (MainWindowValues().DeviceHoverPending) {
        UI_WINDOW_OBJECT* status = Find("DEVICE_STATUSLINE");
        if (status != nullptr && std::strcmp(status->Text(), " ") != 0) ShowStatusText(" ");
      }
      return answer;
    }
    default:
      break;
  }
  return UIW_WINDOW::Event(event);
}

// Windows messages skip the lock check below, so NativeEvent has its own for WM_CLOSE.
// HoldScreenLock runs after the event has been handled, and is left out for a refused event and
// when the window is being destroyed.
EVENT_TYPE MainWindow::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS) {
    const EVENT_TYPE answer = NativeEvent(event);
    HoldScreenLock();
    return answer;
  }
  if (event.type == S_DESTROYING) {
    DeleteStaticBrush();
    return UIW_WINDOW::Event(event);
  }
  // While the screen is locked nothing that changes the adapter is taken.
  if (locked && RefusedWhileLocked(event.type)) return event.type;
  const EVENT_TYPE answer = ProgramEvent(event);
  HoldScreenLock();
  return answer;
}

EVENT_TYPE MainWindow::ProgramEvent(const UI_EVENT& event) {
  switch (event.type) {
    case EV_DEVICE_HOVER: {
      int channel = -1, target = -1;
      // Both numbers stay negative when the object is not a drive, and the text is then left
      // unchanged.
      FindDrivePosition(static_cast<UI_WINDOW_OBJECT*>(event.data), &channel, &target);
      if (channel >= 0 && target >= 0) {
        // The position found is a column on the screen; firstChannelShown turns it into the
        // adapter's channel. Column 0 with firstChannelShown 1 is channel 1.
        const char* text = TargetInfoText(DeviceIndex(channel + firstChannelShown, target));
        UI_WINDOW_OBJECT* status = Find("DEVICE_STATUSLINE");
        if (status != nullptr && std::strcmp(status->Text(), text) != 0) ShowStatusText(text);
      }
      // Lowers the flag that the WM_MOUSEMOVE branch raised, so that the text just shown is not
      // blanked again.
      MainWindowValues().DeviceHoverPending = false;
      return event.type;
    }
    case EV_DEVICE_LEAVE:
      ShowStatusText(" ");
      return event.type;
    case EV_ADAPTER_CHOSEN:
      if (AdapterWindow* panel = Panel()) return panel->Event(event);
      return event.type;
    case EV_LD_MENU:
      return OpenLogicalDriveMenu(event);
    case EV_DEVICE_MENU:
      return OpenDeviceMenu(event);
    case EV_CHANNEL_BUTTON_1:
    case EV_CHANNEL_BUTTON_2:
    case EV_CHANNEL_BUTTON_3:
      return OpenChannelMenu(event);
    case EV_ARRAY_MENU:
      return OpenArrayMenu(event);
    default:
      break;
  }
  // Events without a case above are looked up by command family. A NoAction event counts as
  // handled, a family with a registered handler goes there, and the rest reach the base window.
  const CommandFamily family = CommandFamilyOf(event.type);
  if (family == CommandFamily::NoAction) return event.type;
  if (CommandHandler handler = routes.For(family)) return handler(*this, event);
  return UIW_WINDOW::Event(event);
}

void MainWindow::DeleteStaticBrush() {
  if (staticBrush_ != nullptr) DeleteObject(staticBrush_);
  // Clearing the pointer prevents a second deletion, as this runs both on S_DESTROYING and in the
  // destructor, and lets the colour branch make a new brush if it needs one.
  staticBrush_ = nullptr;
}

// Passes the adapter's number of logical drives to the free function of the same name; the ::
// keeps this method from calling itself. Without a panel the number is 0.
void MainWindow::QueueStatisticsSample() {
  AdapterWindow* panel = Panel();
  ::QueueStatisticsSample(*this, panel != nullptr ? panel->AdapterImage().logicalDriveCount : 0);
}

// ---- Drawing ----

EVENT_TYPE MainWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  // The base window draws first, so that its background does not cover the frames.
  UIW_WINDOW::DrawItem(event, ccode);
  if (auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data)) DrawGroupFrames(context->dc);
  return 1;
}

void MainWindow::DrawGroupFrames(HDC dc) {
  if (dc == nullptr || hwnd == nullptr) return;
  RECT client;
  GetClientRect(hwnd, &client);
  const WindowsDisplay::Metrics metrics = RegionMetrics();
  const double miniWidth = static_cast<double>(metrics.cellWidth) * metrics.miniNumerator / metrics.miniDenominator;
  const double miniHeight = static_cast<double>(metrics.cellHeight) * metrics.miniNumerator / metrics.miniDenominator;
  // Scales design coordinates to the present mini-cell. A mini-cell 1.4 pixels wide gives sx = 2,
  // so X(476) lies 952 pixels from the left edge. The + 0.5 in X and Y rounds to the nearest
  // pixel.
  const double sx = miniWidth / kFrameDesignMiniWidth;
  const double sy = miniHeight / kFrameDesignMiniHeight;
  const int L = client.left;
  const int T = client.top + ClientTop();
  const int B = client.bottom;
  auto X = [&](int x) { return L + static_cast<int>(x * sx + 0.5); };
  auto Y = [&](int y) { return T + static_cast<int>(y * sy + 0.5); };
  auto frame = [&](int left, int top, int right, int bottom, const char* caption, int captionX, int captionY) {
    const COLORREF dark = WindowsDisplay::Colour(0);
    const COLORREF light = WindowsDisplay::Colour(7);
    kitdraw::Line(dc, left, top, right, top, dark);
    kitdraw::Line(dc, left, top, left, bottom, dark);
    kitdraw::Line(dc, left, bottom, right + 1, bottom, light);
    kitdraw::Line(dc, right, top, right, bottom, light);
    // Without a display a null font is selected, SelectObject returns null and nothing is restored
    // below. Otherwise the old font goes back, since the device context belongs to the caller.
    HGDIOBJ font = SelectObject(dc, Display() ? Display()->Font(0) : nullptr);
    SetTextColor(dc, WindowsDisplay::Colour(1));
    SetBkColor(dc, WindowsDisplay::Colour(15));
    // An opaque background blanks whatever part of the frame's top line the caption covers.
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, captionX, captionY, caption, static_cast<int>(std::strlen(caption)));
    if (font) SelectObject(dc, font);
  };
  // This frame's bottom is measured from the client area's lower edge, so it follows the window's
  // height. The logical-drive frame has both edges measured from the top.
  frame(X(8), Y(160), X(476), B - static_cast<int>(70 * sy + 0.5), "CHANNELS", X(211), Y(145));
  frame(X(8), Y(65), X(476), Y(142), "LOGICAL DRIVES", X(196), Y(50));
}
