/*
 * Builds message windows, runs modal waits and offers helpers for lists, prompt colours, bitmaps
 * and device captions. ShowMessageRow, ConfirmAction and KitMessageDialog all end in ShowMessage,
 * which builds a window, attaches it, waits in RunModal for a button and then deletes it. RunModal
 * can also serve any other attached window, and shuts off the input of the rest while it runs.
 * ShellState carries what the calls share: the last window manager given, the main window and the
 * program instance. The list helpers work on the status flags of a list's items, counted from 0.
 */
#include "shell/dialogs/dialog_layer.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/modal_loop.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/resources.h"
#include "platform/win32/winmm.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

namespace {

// Layout of the message window, in cells.
constexpr int kLineColumn = 11;
// Text lines take rows 1 to 3, so the buttons below do not touch them.
constexpr int kButtonRow = 5;
constexpr int kButtonWidth = 14;
constexpr int kSingleButtonColumn = 22;
// With two buttons OK covers columns 8 to 21 and Cancel 35 to 48, so they stay apart.
constexpr int kOkColumn = 8;
constexpr int kCancelColumn = 35;
// The key event RunModal drops.
constexpr RAW_CODE kDroppedKey = 116;

// An unknown kind falls back to the asterisk, so the icon has a name in every case.
const char* IconName(uint8_t kind) {
  switch (kind) {
    case MSGKIND_EXCLAMATION: return "EXCLAMATION";
    case MSGKIND_QUESTION: return "QUESTION";
    case MSGKIND_HAND: return "HAND";
    default: return "ASTERISK";
  }
}

// A null text becomes an empty string and a longer one is cut to max characters.
std::string Bounded(const char* text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() > max) s.resize(max);
  return s;
}

// The column a line starts at: centred lines are placed by their length, and one too long to
// centre starts at the left edge.
int LineColumn(const std::string& text, bool centre) {
  if (!centre) return kLineColumn;
  int length = static_cast<int>(text.size());
  return length >= MESSAGE_WINDOW_WIDTH ? 0 : (MESSAGE_WINDOW_WIDTH - length) / 2;
}

UI_WINDOW_OBJECT* FindList(UI_WINDOW_OBJECT* window, const char* name) {
  return window && name ? window->Find(name) : nullptr;
}

// The items of a list (a vertical list or a combo box), scroll bars left out.
std::vector<UI_WINDOW_OBJECT*> ListItems(UI_WINDOW_OBJECT* list) {
  std::vector<UI_WINDOW_OBJECT*> items;
  auto* children = static_cast<ObjectList*>(list->QueryInfo(INFO_CHILD_LIST, nullptr));
  for (ListElement* e = children ? children->First() : nullptr; e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    // Leaving the scroll bars out keeps indexes equal to what the user sees, wherever a bar stands
    // among the children. The pointers still belong to the list.
    if (o->searchID != ID_SCROLL_BAR) items.push_back(o);
  }
  return items;
}

// The modes add up: 1 is current, 2 selected, 3 both. Another value sets no mark.
uint16_t MarksOf(int mode) {
  switch (mode) {
    case 1: return WOS_CURRENT;
    case 2: return WOS_SELECTED;
    case 3: return WOS_CURRENT | WOS_SELECTED;
    default: return 0;
  }
}

void Redraw(UI_WINDOW_OBJECT* object) { object->Event(UI_EVENT(KE_REDISPLAY)); }

constexpr UI_PALETTE Colours(int16_t foreground, int16_t background) { return UI_PALETTE{' ', 0x78, foreground, background}; }

// One palette map per style: one class, then the end mark.
const UI_PALETTE_MAP kPromptStyles[7][2] = {
    {{ID_PROMPT, Colours(12, 15)}, {0, {}}},  // 1 light red on white
    {{ID_PROMPT, Colours(9, 15)}, {0, {}}},   // 2 light blue on white: logical-drive captions
    {{ID_PROMPT, Colours(10, 15)}, {0, {}}},  // 3 light green on white
    {{ID_PROMPT, Colours(5, 15)}, {0, {}}},   // 4 magenta on white: help and message prompts
    {{ID_PROMPT, Colours(7, 15)}, {0, {}}},   // 5 light grey on white
    {{ID_PROMPT, Colours(9, 7)}, {0, {}}},    // 6 light blue on light grey
    {{ID_TEXT, Colours(0, 7)}, {0, {}}},      // 7 multi-line texts: black on light grey
};

}  // namespace

// ---- Message windows ----

int ShowMessage(WindowManager* windowManager, const char* title, uint8_t kind, int okCode, int cancelCode,
                uint8_t centre, const char* sound, const char* line1, const char* line2, const char* line3) {
  ShellState& shell = Shell();
  // A manager passed once is remembered and serves later calls that pass null; only without one
  // does the current manager step in.
  if (windowManager) shell.MessageWindowManager = windowManager;
  WindowManager* windows = shell.MessageWindowManager ? shell.MessageWindowManager : WindowManager::Current();
  if (!windows) return -1;

  // The message window is the layer's own: a close only takes it off the screen, and it is
  // deleted here whatever ended the wait.
  auto* window = new UIW_WINDOW(0, 0, MESSAGE_WINDOW_WIDTH, MESSAGE_WINDOW_HEIGHT, 0, WOAF_MODAL | WOAF_NO_DESTROY);
  window->Add(new UIW_BORDER);
  window->Add(new UIW_TITLE(Bounded(title ? title : DEFAULT_MESSAGE_TITLE, MESSAGE_TEXT_MAX).c_str()));
  window->Add(new UIW_ICON(1, 1, IconName(kind)));
  const char* lines[3] = {line1, line2, line3};
  // The first null ends the text, so a third line after a null second one is not shown. An empty
  // string still takes its row.
  for (int row = 0; row < 3 && lines[row]; ++row) {
    std::string text = lines[row];
    uint16_t flags = 0;
    // A leading '@' asks for a border. It is removed before the column is worked out, so the mark
    // does not shift the centring.
    if (!text.empty() && text[0] == '@') {
      text.erase(0, 1);
      flags |= WOF_BORDER;
    }
    auto* prompt = new UIW_PROMPT(LineColumn(text, centre == 1), row + 1, text.c_str(), flags);
    SetPromptStyle(prompt, 4);
    window->Add(prompt);
  }
  // A cancelCode of 0 means a lone OK button. The wait below then gets only one code, so that 0
  // never counts as an answer.
  if (cancelCode == 0) {
    window->Add(new UIW_BUTTON(kSingleButtonColumn, kButtonRow, kButtonWidth, "~OK", BTF_SEND_MESSAGE, 0, nullptr, okCode, "OK.ICO"));
  } else {
    window->Add(new UIW_BUTTON(kOkColumn, kButtonRow, kButtonWidth, "~OK", BTF_SEND_MESSAGE, 0, nullptr, okCode, "OK.ICO"));
    window->Add(
        new UIW_BUTTON(kCancelColumn, kButtonRow, kButtonWidth, "~Cancel", BTF_SEND_MESSAGE, 0, nullptr, cancelCode, "CANCEL.ICO"));
  }
  windows->Center(window);
  windows->Attach(window);

  MainWindow* main = shell.MainWindowInstance;
  // Played after the window is attached, so the message is already up; SND_SYNC delays the wait
  // for an answer until the sound has ended.
  if (main && sound && main->SoundOn()) sndPlaySoundA(sound, SND_SYNC);

  const EVENT_TYPE codes[2] = {okCode, cancelCode};
  EVENT_TYPE answer = RunModal(window, codes, cancelCode == 0 ? 1 : 2);
  windows->Remove(window);
  delete window;
  return answer;
}

int ShowMessageRow(int row, int cancelCode) {
  // A row outside the table shows nothing and gives -1, the same result as a missing window
  // manager.
  if (row < 0 || row >= MESSAGE_TABLE_ROWS) return -1;
  const MessageEntry& entry = MessageTable[row];
  return ShowMessage(nullptr, nullptr, entry.kind, EV_OK, cancelCode, 1, entry.sound, entry.text);
}

// The first argument is not used. An action "rebuild" asks "Going to rebuild...", and the answer
// is EV_OK or EV_CANCEL when a button ends the wait.
int ConfirmAction(void*, const char* action, const char* title) {
  std::string caption = Bounded(title ? title : DEFAULT_ALARM_TITLE, MESSAGE_TEXT_MAX);
  std::string line = Bounded(("Going to " + std::string(action ? action : "") + "...").c_str(), MESSAGE_TEXT_MAX);
  return ShowMessage(nullptr, caption.c_str(), MSGKIND_QUESTION, EV_OK, EV_CANCEL, 1, nullptr, line.c_str(),
                     "Press Ok to Confirm");
}

int KitMessageDialog::ShowMessage(UI_WINDOW_MANAGER* windowManager, const char* title, uint8_t kind, int okCode,
                                  int cancelCode, uint8_t centre, const char* sound, const char* line1,
                                  const char* line2, const char* line3) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::ShowMessage(windowManager, title, kind, okCode, cancelCode, centre, sound, line1, line2, line3);
}

// ---- The modal pump ----

EVENT_TYPE RunModal(UI_WINDOW_OBJECT* window, const EVENT_TYPE* codes, int count) {
  UI_MODAL_OPTIONS options;
  options.drop = [](const UI_EVENT& event) { return event.type == E_KEY && event.rawCode == kDroppedKey; };
  // Null codes or a count of 0 or less give an empty span, so no code is then listed to end the
  // run.
  size_t n = codes && count > 0 ? static_cast<size_t>(count) : 0;
  // The windows behind get no input while it runs, as a dialog box's owner is disabled: a
  // click there would start a second run from inside this one (a second RAID level window
  // over the first, say) or bring its window in front of this one.
  WindowManager* windows = WindowManager::Current();
  const bool run = window && windows && windows->IsAttached(window);
  // Remembered so that the flag is taken back afterwards only if this run has set it.
  const bool wasModal = window && (window->woAdvancedFlags & WOAF_MODAL);
  std::vector<HWND> disabled;
  if (run) {
    window->woAdvancedFlags |= WOAF_MODAL;
    // A copy, because disabling a window sends it messages, and handling them could change the
    // manager's own list during the loop.
    const std::vector<UI_WINDOW_OBJECT*> others = windows->Windows();
    for (UI_WINDOW_OBJECT* other : others)
      if (other != window && other->hwnd && IsWindowEnabled(other->hwnd)) {
        // Only windows enabled at this moment are noted down. In a run nested in another, those
        // the outer run has disabled are skipped here and so stay disabled when the inner one
        // ends.
        EnableWindow(other->hwnd, FALSE);
        disabled.push_back(other->hwnd);
      }
  }
  const EVENT_TYPE answer = RunModalUntil(window, std::span<const EVENT_TYPE>(codes, n), options);
  // This comes before the caller takes its window down, so Windows can hand the activation to one
  // of these. A window destroyed meanwhile is skipped.
  for (HWND other : disabled)
    if (IsWindow(other)) EnableWindow(other, TRUE);
  // A window no longer attached may have been deleted by its close.
  if (run && !wasModal && windows->IsAttached(window)) window->woAdvancedFlags &= static_cast<uint16_t>(~WOAF_MODAL);
  return answer;
}

// ---- List functions ----

void SelectListItem(UI_WINDOW_OBJECT* window, const char* listName, int index, int mode) {
  UI_WINDOW_OBJECT* list = FindList(window, listName);
  if (!list) return;
  std::vector<UI_WINDOW_OBJECT*> items = ListItems(list);
  // All marks are cleared first, so at most one item ends up marked. An index out of range, such
  // as -1, simply clears the list.
  for (UI_WINDOW_OBJECT* item : items) item->woStatus &= static_cast<uint16_t>(~(WOS_CURRENT | WOS_SELECTED));
  if (index >= 0 && static_cast<size_t>(index) < items.size()) {
    items[static_cast<size_t>(index)]->woStatus |= MarksOf(mode);
    Redraw(items[static_cast<size_t>(index)]);
  }
  // Reported only once every item has its final flags; the list's parent hears of it last.
  for (UI_WINDOW_OBJECT* item : items) item->QueryInfo(INFO_FLAGS_CHANGED, nullptr);
  if (list->parent) list->parent->QueryInfo(INFO_FLAGS_CHANGED, nullptr);
}

// Unlike SelectListItem this adds marks and clears none, so calls for items 1 and 3 with mode 2
// leave both selected. An index out of range changes nothing.
void SetListItemMarks(UI_WINDOW_OBJECT* window, const char* listName, int index, int mode) {
  UI_WINDOW_OBJECT* list = FindList(window, listName);
  if (!list) return;
  std::vector<UI_WINDOW_OBJECT*> items = ListItems(list);
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
  items[static_cast<size_t>(index)]->woStatus |= MarksOf(mode);
  Redraw(items[static_cast<size_t>(index)]);
}

// Gives the first item with the mark, or -1 for no such item, no list or a mode other than 1 and
// 2. Further selected items have to be read with ReadListMarks.
int GetListSelection(UI_WINDOW_OBJECT* window, const char* listName, int mode) {
  UI_WINDOW_OBJECT* list = FindList(window, listName);
  if (!list || (mode != 1 && mode != 2)) return -1;
  uint16_t mark = mode == 1 ? WOS_CURRENT : WOS_SELECTED;
  std::vector<UI_WINDOW_OBJECT*> items = ListItems(list);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->woStatus & mark) return static_cast<int>(i);
  return -1;
}

int ReadListMarks(UI_WINDOW_OBJECT* window, const char* listName, uint8_t* marks, int count) {
  UI_WINDOW_OBJECT* list = FindList(window, listName);
  if (!list || !marks || count < 0) return -1;
  std::vector<UI_WINDOW_OBJECT*> items = ListItems(list);
  int n = 0;
  for (; n < count && static_cast<size_t>(n) < items.size(); ++n)
    marks[n] = (items[static_cast<size_t>(n)]->woStatus & WOS_SELECTED) ? 1 : 0;
  // With a count of 8 and 5 items, five marks are written, the last three bytes stay untouched and
  // the result is -1. More items than count is no failure: the surplus is ignored.
  return n < count ? -1 : 0;
}

// ---- Prompt styles ----

const UI_PALETTE_MAP* PromptStyleMap(int style) { return style >= 1 && style <= 7 ? kPromptStyles[style - 1] : nullptr; }

void SetPromptStyle(UI_WINDOW_OBJECT* object, int style) {
  const UI_PALETTE_MAP* map = PromptStyleMap(style);
  if (!object || !map) return;
  // Only the pointer is kept, which works because the style tables last as long as the program.
  object->paletteMapTable = map;
  object->Redisplay();
}

// Looks at direct children only and returns how many it has examined, not how many it has styled.
int StyleHelpPrompts(UI_WINDOW_OBJECT* window) {
  if (!window) return 0;
  auto* children = static_cast<ObjectList*>(window->QueryInfo(INFO_CHILD_LIST, nullptr));
  int examined = 0;
  for (ListElement* e = children ? children->First() : nullptr; e; e = e->Next(), ++examined) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if ((o->searchID == ID_PROMPT || o->searchID == ID_TEXT) && o->stringID.find("RAID_PRM_") != std::string::npos)
      SetPromptStyle(o, 4);
  }
  return examined;
}

// ---- Bitmaps ----

void LoadScreenBitmap(UI_WINDOW_OBJECT* object, const char* name, bool redisplay) {
  if (!object) return;
  UI_IMAGE image;
  UI_STORAGE* storage = DefaultStorage();
  // If the bitmap cannot be read the object keeps its old one; the redraw asked for still happens.
  if (storage && name && storage->ReadImage("~UI_BITMAP", name, image) == 0) object->QueryInfo(INFO_WRITE_BITMAP, &image);
  if (redisplay) Redraw(object);
}

// Draws straight into the window's device context, so the next repaint of that area wipes the
// picture and the call has to be repeated. The result is 0 on every path.
int BlitResourceBitmap(const char* name, UI_WINDOW_OBJECT* object, int x, int y) {
  HWND window = object ? object->hwnd : nullptr;
  HBITMAP bitmap = LoadBitmapA(Shell().ProgramInstance, name);
  if (!bitmap) return 0;
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  if (HDC dc = window ? GetDC(window) : nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, dc);
  }
  DeleteObject(bitmap);
  return 0;
}

// ---- Text helpers ----

void ReplaceStateSuffix(char* destination, size_t size, char* caption, const char* suffix) {
  static const char* const kSuffixes[] = {"-Emty",    "-Rdy",    "-Onln", "-Fail",  "-HSpr", "-Rebuild",
                                          "-Format", "-Diag", "-Rwnd", "-Eject", "-Erase"};
  if (caption) {
    for (const char* s : kSuffixes) {
      // The caption is cut in place at the first suffix, in table order, that it contains: "Disk
      // 3-Onln" with "-Fail" becomes "Disk 3-Fail". Whatever followed the old suffix is lost too,
      // and a caption without one just gets the new suffix appended.
      if (char* at = std::strstr(caption, s)) {
        *at = '\0';
        break;
      }
    }
  }
  if (!destination || size == 0) return;
  // Through a copy: the destination may be the caption itself.
  std::string joined = std::string(caption ? caption : "") + (suffix ? suffix : "");
  std::snprintf(destination, size, "%s", joined.c_str());
}

void SetRowStateSuffix(UIW_BUTTON* row, const char* suffix) {
  if (row == nullptr) return;
  char caption[DEVICE_CAPTION_SIZE];
  char text[DEVICE_CAPTION_SIZE];
  // ReplaceStateSuffix writes into the caption it is given, so it gets a copy and not the button's
  // own text.
  std::snprintf(caption, sizeof caption, "%s", row->Text());
  ReplaceStateSuffix(text, sizeof text, caption, suffix);
  row->SetText(text);
  row->Event(UI_EVENT(KE_REDISPLAY));
}

// Reads blanks, one optional sign and then digits up to the first other character: " -12ab" gives
// -12, and "abc" or null gives 0.
int32_t StrToLong(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Held at 2147483648 after each digit, so even a very long number cannot overflow the 64-bit
    // value. The one step past INT32_MAX is needed for "-2147483648"; without the minus sign it is
    // cut to 2147483647 below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}
