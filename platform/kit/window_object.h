// UI_WINDOW_OBJECT: the base of every screen object of the kit.
//
// An object has a number id and a string id, flag words, a region in cells (or mini-cells with
// WOF_MINICELL), a help context, a user function, a palette map and, while its window is on
// screen, a native window in the window system. Objects form trees: a window owns its children.
//
// Objects that are not selectable (WOF_NON_SELECTABLE) get no mouse or keyboard input; they
// still get the kit's events, so the program can make them selectable again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/object_list.h"
#include "platform/kit/screen_record.h"
#include "platform/kit/ui_event.h"

class EventManager;
class UI_WINDOW_OBJECT;
class UIW_WINDOW;
class WindowManager;
class WindowsDisplay;

// A user function: called with the object, the event and the logical code whenever the object
// acts; returns the logical code.
using USER_FUNCTION = EVENT_TYPE (*)(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);

// The program's table of named functions, ended by a row with a null name. Names match without
// regard to case.
struct UI_USER_FUNCTION_ROW {
  const char* name;
  USER_FUNCTION function;
  COMPARE_FUNCTION compare;
};

// ---- Class ids (the numbers of the screen file) ----
constexpr int16_t ID_BORDER = 1;
constexpr int16_t ID_BUTTON = 2;
constexpr int16_t ID_DATE = 3;
constexpr int16_t ID_ICON = 5;
constexpr int16_t ID_MAXIMIZE_BUTTON = 7;
constexpr int16_t ID_MINIMIZE_BUTTON = 8;
constexpr int16_t ID_PROMPT = 11;
constexpr int16_t ID_STRING = 13;
constexpr int16_t ID_TEXT = 15;
constexpr int16_t ID_TITLE = 17;
constexpr int16_t ID_POP_UP_ITEM = 19;
constexpr int16_t ID_GROUP = 23;
constexpr int16_t ID_BIGNUM = 24;
constexpr int16_t ID_POP_UP_MENU = 1002;
constexpr int16_t ID_PULL_DOWN_ITEM = 1003;
constexpr int16_t ID_PULL_DOWN_MENU = 1004;
constexpr int16_t ID_SCROLL_BAR = 1005;
constexpr int16_t ID_SYSTEM_BUTTON = 1006;
constexpr int16_t ID_WINDOW = 1007;
constexpr int16_t ID_COMBO_BOX = 1008;
constexpr int16_t ID_VT_LIST = 1010;

// ---- Object flags (woFlags) ----
constexpr uint16_t WOF_JUSTIFY_CENTER = 0x0001;
constexpr uint16_t WOF_JUSTIFY_RIGHT = 0x0002;
constexpr uint16_t WOF_BORDER = 0x0004;
constexpr uint16_t WOF_VIEW_ONLY = 0x0010;  // shown, not edited
constexpr uint16_t WOF_MINICELL = 0x0040;   // the region is in mini-cells
constexpr uint16_t WOF_NON_SELECTABLE = 0x0400;

// ---- Advanced flags (woAdvancedFlags) ----
constexpr uint16_t WOAF_TEMPORARY = 0x0001;  // KE_CLOSE_TEMPORARY closes the window
constexpr uint16_t WOAF_NO_DESTROY = 0x0010; // a close takes it off the screen without deleting it
constexpr uint16_t WOAF_MODAL = 0x0100;      // the windows behind it get no input while it is up
constexpr uint16_t WOAF_MDI_OBJECT = 0x4000; // an MDI child of the frame it is added to

// ---- Status flags (woStatus) ----
constexpr uint16_t WOS_CURRENT = 0x0002;
constexpr uint16_t WOS_SELECTED = 0x0008;
constexpr uint16_t WOS_MAXIMIZED = 0x0040;
constexpr uint16_t WOS_MINIMIZED = 0x0080;
constexpr uint16_t WOS_READ_ERROR = 0x0200;
constexpr uint16_t WOS_OWNERDRAW = 0x1000;

// ---- Information requests (QueryInfo) ----
constexpr INFO_REQUEST INFO_FIND_BY_NAME = 1;     // data: const char*; returns the object or null
constexpr INFO_REQUEST INFO_FIND_BY_NUMBER = 2;   // data: const uint16_t*; returns the object
constexpr INFO_REQUEST INFO_READ_TEXT = 3;        // returns const char* (the object's text)
constexpr INFO_REQUEST INFO_WRITE_TEXT = 4;       // data: const char*
constexpr INFO_REQUEST INFO_READ_VALUE = 5;       // data: int32_t* receives the value
constexpr INFO_REQUEST INFO_WRITE_VALUE = 6;      // data: const int32_t*
constexpr INFO_REQUEST INFO_WRITE_BITMAP = 7;     // data: const UI_IMAGE*
constexpr INFO_REQUEST INFO_FLAGS_CHANGED = 8;    // woFlags changed: the native window follows
constexpr INFO_REQUEST INFO_STATUS_CHANGED = 9;   // woStatus changed
constexpr INFO_REQUEST INFO_CLEAR_LIST = 10;      // a list or menu deletes its items
constexpr INFO_REQUEST INFO_NATIVE_WINDOW = 11;   // returns the HWND
constexpr INFO_REQUEST INFO_CHILD_LIST = 12;      // returns the ObjectList* of children/items
constexpr INFO_REQUEST INFO_CURRENT = 13;         // returns the current child or item
constexpr INFO_REQUEST INFO_READ_BITMAP_NAME = 14;  // returns const char*
constexpr INFO_REQUEST INFO_WRITE_BITMAP_NAME = 15; // data: const char*; reloads from storage
constexpr INFO_REQUEST INFO_NATIVE_MENU = 16;     // a pop-up menu's HMENU
constexpr INFO_REQUEST INFO_MDI_CLIENT = 138;     // an MDI frame's native client window

// What turns the kit's regions into pixels: a cell's size and the mini-cell's share of it.
struct UI_CELL_METRICS {
  int cellWidth = 8;
  int cellHeight = 22;
  int miniNumerator = 1;  // a mini-cell is cell * numerator / denominator
  int miniDenominator = 10;
};

// The height in pixels of an object one mini-cell high: a line of the kit's text.
constexpr int kTextLineHeight = 20;

struct UI_REGION {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// One entry of a palette map: the colours (0-15 of the 16-colour palette) an object class is
// drawn in; the text-mode fill character and attribute are kept for the text display.
struct UI_PALETTE {
  char fillCharacter = ' ';
  uint8_t attribute = 0x78;
  int16_t foreground = 0;
  int16_t background = 15;
};
struct UI_PALETTE_MAP {
  int16_t classId;  // 0 ends the map
  UI_PALETTE palette;
};

class UI_WINDOW_OBJECT : public ListElement {
public:
  // `region` in cells, or mini-cells when woFlags has WOF_MINICELL.
  UI_WINDOW_OBJECT(int left, int top, int width, int height, uint16_t woFlags = 0,
                   uint16_t woAdvancedFlags = 0);
  ~UI_WINDOW_OBJECT() override;

  // ---- The virtual operations, in the kit's order ----
  virtual void* QueryInfo(INFO_REQUEST request, void* data);
  // A native message (E_MSWINDOWS, E_KEY) comes through here too, and its answer goes back to
  // the window system as this EVENT_TYPE: 32 bits are enough, since the window system's GDI
  // handles (a WM_CTLCOLOR* brush) are numbers counted up from 0x100000, never pointers.
  virtual EVENT_TYPE Event(const UI_EVENT& event);
  // Checks the object's value (ranges of numbers and dates): 0 when it is valid.
  virtual int Validate(int processed = 0);
  // Takes the fields of a screen-file record.
  virtual void Load(const UI_OBJECT_RECORD& record);
  // Writes the object's fields into a record (the inverse of Load).
  virtual void Store(UI_OBJECT_RECORD& record) const;
  // Draws the object into event.data (a UI_DRAW_CONTEXT*): the kit's look of the class.
  // Owner-drawn objects (WOS_OWNERDRAW) override it and usually call the base first.
  virtual EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode);
  // Computes the object's pixel region from its cell region inside the parent's client area,
  // with the metrics of RegionMetrics. An object one mini-cell high is one text line high.
  virtual void UpdateRegion();

  // ---- Further kit operations ----
  // Creates the native window (and those of the children) under `parentWindow`; the object
  // must have a display. Does nothing when it exists.
  virtual void CreateNative(HWND parentWindow);
  // Destroys the native windows of the object and its children (S_NATIVE_DESTROYED follows).
  virtual void DestroyNative();
  // Handles a native message of the object's own window; the default handling of every
  // class (painting, focus, the mouse and keys of the class).
  virtual LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The object was chosen: the user function with KE_SELECT, then its value is posted when it
  // has one (buttons, items). Returns the user function's answer (KE_SELECT without one).
  virtual EVENT_TYPE Activate(EVENT_TYPE ccode = KE_SELECT);
  // Text of the object ("" when it has none).
  virtual const char* Text() const;
  virtual void SetText(const char* text);
  virtual bool WantsKeyboard() const { return false; }  // fields that take characters
  // The native class name and styles the object is created with.
  virtual DWORD NativeStyle() const;

  // ---- Hooks a child calls on its parent (windows answer them; other objects ignore them) ----
  // `child` is going away (deleted): the parent forgets it as its current child.
  virtual void ChildRemoved(UI_WINDOW_OBJECT* child);
  // Gives `child` the focus; the base only focuses its native window.
  virtual void SetCurrent(UI_WINDOW_OBJECT* child);
  // Moves the focus to the next (or previous) selectable object; the base does nothing.
  virtual void NextField(bool backwards = false);
  // Pixels above the client area that the parent keeps for itself (a menu bar); the base 0.
  virtual int ClientTop() const;
  // The metrics the object was designed with (a window of the screen file that carries them);
  // null when it has none of its own.
  virtual const UI_CELL_METRICS* DesignMetrics() const { return nullptr; }

  // ---- Helpers (not virtual) ----
  // Finds an object by its string id, case-insensitively, in this object and at any depth.
  UI_WINDOW_OBJECT* Find(const char* stringId);
  UI_WINDOW_OBJECT* FindNumber(uint16_t numberId);
  bool IsSelectable() const;  // it and every parent are selectable
  void Redisplay();           // invalidates the native window
  // The top-level window this object belongs to (itself when it has no parent).
  UI_WINDOW_OBJECT* Root();
  WindowsDisplay* Display() const;
  // The event manager and window manager of the kit (the current ones).
  static EventManager* Events();
  static WindowManager* Windows();
  // The palette entry the object is drawn with: its palette map's entry for its class, else
  // the kit's default for the class.
  UI_PALETTE Palette() const;
  // The metrics of its regions: the design metrics of the nearest window that has them (itself
  // included), else the display's.
  UI_CELL_METRICS RegionMetrics() const;
  // The metrics the window of this object was designed with (the screen file's display metrics
  // of the nearest window that carries valid ones, itself included): true with them in `out`;
  // false, `out` untouched, when no window on the way up has its own.
  bool ReadDesignMetrics(UI_CELL_METRICS& out) const;
  // A design position (x, y in mini-cells, or cells, of the design metrics, as painters and
  // regions give them) in pixels of the display, laid out as the object's regions are: with the
  // design metrics when the window has them, else with the display's.
  POINT ScaleDesignPoint(int x, int y, bool miniCells = true) const;
  void ChangeFlags(uint16_t set, uint16_t clear);    // + INFO_FLAGS_CHANGED
  void ChangeStatus(uint16_t set, uint16_t clear);   // + INFO_STATUS_CHANGED
  int16_t ClassID() const { return searchID; }
  // The object's region in pixels of the parent's client area.
  const UI_REGION& PixelRegion() const { return trueRegion; }
  // The user functions of the program, looked up by the kit when it loads objects.
  static void SetUserTable(const UI_USER_FUNCTION_ROW* table);
  static const UI_USER_FUNCTION_ROW* UserTable();
  static USER_FUNCTION FindUserFunction(const std::string& name);
  static COMPARE_FUNCTION FindCompareFunction(const std::string& name);

  int16_t searchID;  // the kit class id
  uint16_t numberID = 0;
  std::string stringID;  // at most 32 characters
  uint16_t woFlags;
  uint16_t woStatus = 0;
  uint16_t woAdvancedFlags;
  UI_REGION relative;   // in cells or mini-cells, as given
  UI_REGION trueRegion; // pixels, inside the parent's client area
  int16_t helpContext = 0;
  uint16_t word1 = 0, word2 = 0;  // carried from the screen file
  USER_FUNCTION userFunction = nullptr;
  USER_FUNCTION firstFunction = nullptr;
  const UI_PALETTE_MAP* paletteMapTable = nullptr;
  int font = 0;  // 0 the kit's normal font, 1 its bold font
  UI_WINDOW_OBJECT* parent = nullptr;
  HWND hwnd = nullptr;
  WindowsDisplay* display = nullptr;  // null: the current display
  // Set when the window manager placed the window in pixels (Center): trueRegion is kept.
  bool pixelPlaced = false;

protected:
  // Posts a value event (the object's code) at the tail of the queue: {value, data: this}.
  void PostValue(EVENT_TYPE value);
  // Children of the object for searching and creating (windows, lists, menus); null if none.
  virtual ObjectList* Children() { return nullptr; }
  void PaintNative();
  bool inputDisabled() const { return !IsSelectable(); }
};

// The object found by string id at any depth of `window` (itself included), or null when
// there is none or it is not a T.
template <class T>
T* Child(UI_WINDOW_OBJECT* window, const char* stringId) {
  return window ? dynamic_cast<T*>(window->Find(stringId)) : nullptr;
}

// The drawing context handed to DrawItem in event.data.
struct UI_DRAW_CONTEXT {
  HDC dc;
  RECT client;  // the object's client area, (0, 0, width, height)
  bool focused;
};
