// The thin layer every window of the program shares on top of the window kit: the modal
// message window, the confirmation prompt, the modal event pump, the list functions that mark
// and read the items of a list found by its name, the prompt colour styles, bitmaps from the
// screen file and from the program's resources, and two small text helpers.
//
// Everything here runs on the user-interface thread. ShowMessage, ConfirmAction and RunModal
// return only when the user has answered, running the kit's event loop meanwhile (timers,
// posted events and the request dispatcher keep running). A list, prompt or object that cannot
// be found by name makes the setters do nothing and the readers return -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/logs/message_dialog.h"
#include "platform/kit/window_object.h"

class UIW_BUTTON;

class WindowManager;

// ---- Message windows ----
constexpr const char* DEFAULT_MESSAGE_TITLE = "Trevalon Keystage(TM) Message";
constexpr const char* DEFAULT_ALARM_TITLE = "Trevalon Keystage(TM) Alarm";
// The message window's size in cells, and the longest title or confirmation line.
constexpr int MESSAGE_WINDOW_WIDTH = 58;
constexpr int MESSAGE_WINDOW_HEIGHT = 8;
constexpr size_t MESSAGE_TEXT_MAX = 79;

// Shows one message in a modal window and returns the code of the button pressed, or -1 when
// the window was taken off the screen by someone else (callers treat that like Cancel).
//   windowManager  null: the one given last (kept for the whole run)
//   title          null: DEFAULT_MESSAGE_TITLE; longer than 79 characters is cut
//   kind           icon: 0 EXCLAMATION, 1 QUESTION, 2 HAND, 3 and above ASTERISK
//   okCode, cancelCode  the buttons' codes; a Cancel code of 0 shows only OK
//   centre         1 centres each line; otherwise lines start at column 11
//   sound          played first while the main window's sound switch is on; null is silent
//   line1..line3   the first null ends the lines; a leading '@' frames the line
int ShowMessage(WindowManager* windowManager, const char* title, uint8_t kind, int okCode, int cancelCode,
                uint8_t centre, const char* sound, const char* line1, const char* line2 = nullptr,
                const char* line3 = nullptr);
// One row of the message table with its kind and sound, centred; OK (14001) and, when
// `cancelCode` is not 0, Cancel with that code.
int ShowMessageRow(int row, int cancelCode = 0);
// "Going to <action>..." and "Press Ok to Confirm", silent, centred: 14001, 14002 or -1.
// `owner` is not used.
int ConfirmAction(void* owner, const char* action, const char* title = nullptr);

// The engine's message window (MessageDialog) over ShowMessage.
class KitMessageDialog : public MessageDialog {
public:
  int ShowMessage(UI_WINDOW_MANAGER* windowManager, const char* title, uint8_t kind, int okCode, int cancelCode,
                  uint8_t centre, const char* sound, const char* line1, const char* line2,
                  const char* line3) override;
};

// ---- The modal pump ----
// Turns the kit's event loop while `window` is attached: an event whose type is one of the
// `count` codes is returned undispatched, the F1 key gives KE_HELP (1009), a key event of raw
// code 116 is dropped, everything else goes to the window manager. -1 once the window is no
// longer attached; with a count of 0 nothing but -1 is ever returned.
EVENT_TYPE RunModal(UI_WINDOW_OBJECT* window, const EVENT_TYPE* codes, int count);

// ---- List functions ----
// A list is found by string id anywhere in `window`; its items are numbered from 0. Modes:
// 1 the current mark (WOS_CURRENT), 2 the selected mark (WOS_SELECTED), 3 both.
// Clears both marks on every item, then sets the mode's marks on item `index` (none when it
// is past the end); every item and the list's parent are told the flags changed.
void SelectListItem(UI_WINDOW_OBJECT* window, const char* listName, int index, int mode);
// Sets the mode's marks on item `index`, leaving the other items as they are.
void SetListItemMarks(UI_WINDOW_OBJECT* window, const char* listName, int index, int mode);
// Mode 1: the current item's index; mode 2: the first selected item's; -1 when none or for
// any other mode.
int GetListSelection(UI_WINDOW_OBJECT* window, const char* listName, int mode);
// Writes 1 or 0 (selected or not) for items 0 .. count - 1 into `marks`; -1 when the list has
// fewer items (those that exist are written), else 0.
int ReadListMarks(UI_WINDOW_OBJECT* window, const char* listName, uint8_t* marks, int count);

// ---- Prompt styles 1-7 ----
// Gives the prompt or text the style's palette map; a style outside 1-7 changes nothing.
void SetPromptStyle(UI_WINDOW_OBJECT* object, int style);
// The palette map of a style (1-7), or null.
const UI_PALETTE_MAP* PromptStyleMap(int style);
// Style 4 for every direct child of `window` that is a prompt or a text and whose string id
// contains "RAID_PRM_". Returns the number of direct children examined.
int StyleHelpPrompts(UI_WINDOW_OBJECT* window);

// ---- Bitmaps ----
// Gives `object` the bitmap `name` of the screen file's "~UI_BITMAP" (a missing one leaves its
// image as it is) and, with `redisplay`, redraws it in every case. A null object: nothing.
void LoadScreenBitmap(UI_WINDOW_OBJECT* object, const char* name, bool redisplay);
// Draws the program's bitmap resource `name` (case-insensitive) at (x, y) of the object's
// window. 0.
int BlitResourceBitmap(const char* name, UI_WINDOW_OBJECT* object, int x, int y);

// ---- Text helpers ----
// Cuts `caption` at the first device-state suffix found ("-Emty", "-Rdy", "-Onln", "-Fail",
// "-HSpr", "-Rebuild", "-Format", "-Diag", "-Rwnd", "-Eject", "-Erase", searched in this
// order), then writes it with `suffix` appended into `destination` (`size` bytes, always
// ended with a 0; what does not fit is cut).
void ReplaceStateSuffix(char* destination, size_t size, char* caption, const char* suffix);
// A drive row shows `suffix` as its state suffix (ReplaceStateSuffix) and is redrawn; nothing
// for a null row.
void SetRowStateSuffix(UIW_BUTTON* row, const char* suffix);
// Leading blanks, an optional sign and decimal digits up to the first other character; 0 when
// there are none; values beyond 32 bits are held at the nearest limit.
int32_t StrToLong(const char* text);
