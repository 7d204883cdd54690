// The kit's screen-object classes besides UIW_WINDOW.
//
// A chosen button runs its user function, then its value (when it is not 0) goes at the tail of
// the event queue ({value, data: the button}) when it has BTF_SEND_MESSAGE; without the flag the
// button's own Event gets that value event instead (program classes of buttons act on it there).
// Menu items and the items of a combo box post their value whatever their flags. Lists keep the current (WOS_CURRENT)
// and selected (WOS_SELECTED) marks on their items.
#pragma once

#include <string>
#include <vector>

#include "platform/kit/window.h"

// Button flags (btFlags).
constexpr uint16_t BTF_NO_TOGGLE = 0x0001;   // a check box or radio button that does not latch
constexpr uint16_t BTF_CHECK_BOX = 0x0004;
constexpr uint16_t BTF_RADIO_BUTTON = 0x0008;
constexpr uint16_t BTF_NO_3D = 0x0020;       // drawn flat (list rows, bitmap buttons)
constexpr uint16_t BTF_AUTO_SIZE = 0x0040;   // high enough for its bitmap
constexpr uint16_t BTF_SEND_MESSAGE = 0x0200;
// String flags (stFlags).
constexpr uint16_t STF_PASSWORD = 0x0008;    // the text is shown as '*'
constexpr uint16_t STF_UPPER_CASE = 0x0010;
// Pop-up item flags (mniFlags).
constexpr uint16_t MNIF_SEPARATOR = 0x0010;
constexpr uint16_t MNIF_CHECKED = 0x0020;
// Scroll-bar flags (sbFlags).
constexpr uint16_t SBF_VERTICAL = 0x0002;
constexpr uint16_t SBF_HORIZONTAL = 0x0004;
// System-button flags.
constexpr uint16_t SYF_NO_MENU = 0x0001;

// The steps a scroll bar tells its user function: the event's type is the step, its rawCode the
// new position, its data the bar, and the logical code is KE_SELECT. Every step is told, also one
// that leaves the position where it was (a line step at an end); the thumb's move only when the
// position changes. The codes live only in that call (1056 is also KE_PREVIOUS_FIELD of the queue).
constexpr EVENT_TYPE KE_SCROLL_THUMB_MOVING = 1004;    // the thumb is being dragged
constexpr EVENT_TYPE KE_SCROLL_THUMB_RELEASED = 1005;  // the dragged thumb was let go
constexpr EVENT_TYPE KE_SCROLL_LINE_BACK = 1050;       // up or left by a line (delta)
constexpr EVENT_TYPE KE_SCROLL_LINE_FORWARD = 1051;
constexpr EVENT_TYPE KE_SCROLL_TO_START = 1056;        // Home: the minimum
constexpr EVENT_TYPE KE_SCROLL_TO_END = 1057;          // End: the maximum
constexpr EVENT_TYPE KE_SCROLL_PAGE_BACK = 1058;       // up or left by a page (showing)
constexpr EVENT_TYPE KE_SCROLL_PAGE_FORWARD = 1059;

struct UI_SCROLL_INFORMATION {
  int current = 0;
  int minimum = 0;
  int maximum = 100;
  int showing = 10;  // a page
  int delta = 1;     // a line
};

// ---- Frame support objects: they shape their window's native frame ----
class UIW_BORDER : public UI_WINDOW_OBJECT {
public:
  UIW_BORDER();
};

class UIW_TITLE : public UI_WINDOW_OBJECT {
public:
  explicit UIW_TITLE(const char* text = "");
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  const char* Text() const override { return text.c_str(); }
  void SetText(const char* t) override;
  std::string text;
};

class UIW_MAXIMIZE_BUTTON : public UI_WINDOW_OBJECT {
public:
  UIW_MAXIMIZE_BUTTON();
};

class UIW_MINIMIZE_BUTTON : public UI_WINDOW_OBJECT {
public:
  UIW_MINIMIZE_BUTTON();
};

class UIW_POP_UP_MENU;

class UIW_SYSTEM_BUTTON : public UI_WINDOW_OBJECT {
public:
  explicit UIW_SYSTEM_BUTTON(uint16_t syFlags = SYF_NO_MENU);
  ~UIW_SYSTEM_BUTTON() override;
  void Load(const UI_OBJECT_RECORD& record) override;
  uint16_t syFlags;
  UIW_POP_UP_MENU* menu = nullptr;  // owned
};

// ---- Buttons ----
class UIW_BUTTON : public UI_WINDOW_OBJECT {
public:
  UIW_BUTTON(int left, int top, int width, const char* text, uint16_t btFlags = 0,
             uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr, EVENT_TYPE value = 0,
             const char* bitmapName = nullptr);
  ~UIW_BUTTON() override;

  void* QueryInfo(INFO_REQUEST request, void* data) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void UpdateRegion() override;
  void CreateNative(HWND parentWindow) override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  EVENT_TYPE Activate(EVENT_TYPE ccode = KE_SELECT) override;
  const char* Text() const override { return text.c_str(); }
  void SetText(const char* t) override;

  // Takes a bitmap (INFO_WRITE_BITMAP) or loads one by name from the storage's "~UI_BITMAP".
  void SetBitmap(const UI_IMAGE& image);
  bool LoadBitmap(const std::string& name);
  // The button's picture, read from the storage by its bitmap name when it has not been yet
  // (items of a combo box never get a native window of their own).
  const UI_IMAGE& Image();

  std::string text;
  uint16_t btFlags;
  EVENT_TYPE value;
  int16_t secondValue = 0;
  std::string bitmapName;
  UI_IMAGE image;
  HBITMAP bitmap = nullptr;
  bool pressed = false;
  bool doubleClick = false;

  // The value goes to the queue (else to the button's own Event).
  bool PostsValue() const;

protected:
  bool InList() const;
};

// ---- Texts ----
class UIW_PROMPT : public UI_WINDOW_OBJECT {
public:
  UIW_PROMPT(int left, int top, const char* text, uint16_t woFlags = 0);
  UIW_PROMPT(int left, int top, int width, const char* text, uint16_t woFlags = 0);
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  const char* Text() const override { return text.c_str(); }
  void SetText(const char* t) override;
  std::string text;
};

// An edited line of text. Enter chooses it (KE_SELECT to the user function).
class UIW_STRING : public UI_WINDOW_OBJECT {
public:
  UIW_STRING(int left, int top, int width, const char* text, int maxLength = 100,
             uint16_t stFlags = 0, uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr);
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  const char* Text() const override { return text.c_str(); }
  void SetText(const char* t) override;
  bool WantsKeyboard() const override { return true; }
  // The text as shown: '*' for each character of a password.
  std::string Shown() const;
  // Overwrites the text's memory with zeros before emptying it (passwords).
  void Wipe();

  std::string text;
  int maxLength;
  uint16_t stFlags;
  size_t caret = 0;
  bool multiLine = false;

protected:
  // The field's face and frame; the text's colour and mode are set. Returns the ink.
  COLORREF DrawField(const UI_DRAW_CONTEXT& context) const;
};

class UIW_SCROLL_BAR;

// Several lines of text, broken at '\n' and between words to the width. It scrolls by lines:
// with its scroll bar (a UIW_SCROLL_BAR child, kept at the right edge), the wheel, the arrow
// keys Up and Down, Page Up and Page Down, and (view-only) Home and End; a view-only text
// scrolls as well, it only takes no edits.
class UIW_TEXT : public UIW_STRING {
public:
  UIW_TEXT(int left, int top, int width, int height, const char* text, int maxLength = 4096,
           uint16_t wnFlags = 0, uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr);
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void CreateNative(HWND parentWindow) override;
  void DestroyNative() override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SetText(const char* text) override;

  // The lines as shown (the text broken to the width left beside the scroll bar).
  std::vector<std::string> Lines() const;
  int LineHeight() const;
  int VisibleLines() const;
  // The first line shown; kept between 0 and the last full page.
  void ScrollTo(int line);
  int LastTopLine() const;

  uint16_t wnFlags;
  ObjectList children;  // the record's children, kept as read
  int topLine = 0;
  UIW_SCROLL_BAR* scrollBar = nullptr;  // the child scroll bar, when it has one

private:
  // The lines last broken, for the text, width and font they were broken for.
  mutable std::vector<std::string> lines_;
  mutable std::string linesText_;
  mutable int linesWidth_ = -1;
  mutable int linesFont_ = -1;

protected:
  ObjectList* Children() override { return &children; }
};

// A number field; the value is the text read as a decimal number, the range "lo..hi[,lo..hi]".
class UIW_BIGNUM : public UIW_STRING {
public:
  UIW_BIGNUM(int left, int top, int width, long value, const char* range = nullptr,
             uint16_t nmFlags = 0, uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr);
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  int Validate(int processed = 0) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  long Value() const;
  std::string range;
  uint16_t nmFlags;
  int32_t readValue = 0;
};

// A date field; the date is the text "mm/dd/yyyy".
class UIW_DATE : public UIW_STRING {
public:
  UIW_DATE(int left, int top, int width, const char* text, const char* range = nullptr,
           uint16_t dtFlags = 0, uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr);
  int Validate(int processed = 0) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  std::string range;
  uint16_t dtFlags;
};

// ---- Lists and groups ----
class UIW_SCROLL_BAR;

// A vertical list of items (usually buttons), one row each, scrolled by its scroll bar.
class UIW_VT_LIST : public UIW_WINDOW {
public:
  UIW_VT_LIST(int left, int top, int width, int height, COMPARE_FUNCTION compare = nullptr,
              uint16_t wnFlags = 0, uint16_t woFlags = 0, uint16_t woAdvancedFlags = 0);
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void CreateNative(HWND parentWindow) override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  DWORD NativeStyle() const override;

  // A mouse message of one of its items' windows, before the item has it: true when the list
  // took it (the item then does not get it). The base leaves every message to the item.
  virtual bool ItemMouse(UI_WINDOW_OBJECT* item, const UI_EVENT& event);
  // True when its vertical scroll bar is on screen (GetSystemMetrics(SM_CXVSCROLL) wide, at
  // the right edge of the client area).
  bool ScrollBarShown() const;
  // Makes the item current and selected (others lose both unless several may be selected).
  void SetCurrentItem(UI_WINDOW_OBJECT* item);
  UI_WINDOW_OBJECT* CurrentItem() const;
  int ItemIndex(const UI_WINDOW_OBJECT* item) const;
  size_t ItemCount() const;
  UI_WINDOW_OBJECT* Item(size_t index) const;
  void ScrollTo(int topIndex);
  // Places the items in rows and the scroll bar at the right edge.
  void Layout();
  int RowHeight() const;
  int VisibleRows() const;

  int topIndex = 0;
  UIW_SCROLL_BAR* scrollBar = nullptr;  // a child, when one was added
  // The list takes the mouse over its rows itself: its rows answer WM_NCHITTEST with
  // HTTRANSPARENT, so every mouse message over a row (and the capture the list takes) comes to
  // the list's own window, in its client coordinates, through its Event. The scroll bar keeps
  // its mouse.
  bool takesRowMouse = false;
};

class UIW_COMBO_BOX : public UI_WINDOW_OBJECT {
public:
  UIW_COMBO_BOX(int left, int top, int width, int height, COMPARE_FUNCTION compare = nullptr,
                uint16_t wnFlags = 0, uint16_t woFlags = 0);
  ~UIW_COMBO_BOX() override;
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void UpdateRegion() override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  const char* Text() const override;

  // Items go into the inner list.
  UIW_COMBO_BOX& Add(UI_WINDOW_OBJECT* item);
  UIW_COMBO_BOX& operator+(UI_WINDOW_OBJECT* item) { return Add(item); }
  UI_WINDOW_OBJECT* Subtract(UI_WINDOW_OBJECT* item);
  // Opens the list under the field and takes the item chosen (as a click on it would).
  void DropDown();
  // Chooses an item (current and selected, its user function and value).
  void Choose(UI_WINDOW_OBJECT* item);

  UIW_VT_LIST list;  // the inner list (never on screen itself)

protected:
  ObjectList* Children() override { return &list.children; }
};

class UIW_GROUP : public UIW_WINDOW {
public:
  UIW_GROUP(int left, int top, int width, int height, const char* text, uint16_t woFlags = 0);
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  // The group's region, grown when its children need more room below: the frame holds them.
  void UpdateRegion() override;
  const char* Text() const override { return text.c_str(); }
  void SetText(const char* t) override;
  DWORD NativeStyle() const override { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
  std::string text;
};

// ---- Icons and scroll bars ----
// The icon named "EXCLAMATION", "QUESTION", "HAND" or "ASTERISK" is a system icon of the kit
// when the storage has no image of that name.
class UIW_ICON : public UI_WINDOW_OBJECT {
public:
  UIW_ICON(int left, int top, const char* iconName, const char* title = nullptr,
           uint16_t icFlags = 0, uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr);
  ~UIW_ICON() override;
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void UpdateRegion() override;
  void CreateNative(HWND parentWindow) override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  const char* Text() const override { return title.c_str(); }
  void SetText(const char* t) override;
  std::string iconName;
  std::string title;
  uint16_t icFlags;
  UI_IMAGE image;
  HBITMAP bitmap = nullptr;
};

class UIW_SCROLL_BAR : public UI_WINDOW_OBJECT {
public:
  UIW_SCROLL_BAR(int left, int top, int width, int height, uint16_t sbFlags = SBF_VERTICAL,
                 uint16_t woFlags = 0);
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  EVENT_TYPE Event(const UI_EVENT& event) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // SBF_HORIZONTAL or SBF_VERTICAL when it has one of them; else by its shape (taller than
  // wide is vertical). S_SET_HSCROLL and S_SET_VSCROLL also set the flag of their direction.
  bool Vertical() const;
  // Sets the value (kept inside the range) as a thumb released there would.
  void SetValue(int value);
  // Moves to `value` (kept inside the range) by `step` (a KE_SCROLL_ code): a list or text it
  // belongs to scrolls to it, then the user function is told the step.
  void Step(EVENT_TYPE step, int value);
  // What a key does to the bar: arrows step a line, Page Up/Down a page, Home/End to the ends.
  // False when the key is none of those.
  bool Key(UINT virtualKey);
  uint16_t sbFlags;
  UI_SCROLL_INFORMATION info;
  // The thumb is being dragged, held `grabOffset` pixels from its top (or left) edge.
  bool dragging = false;
  int grabOffset = 0;
};

// ---- Menus ----
// A pop-up menu: its items are shown in a native pop-up menu when it is tracked.
class UIW_POP_UP_MENU : public UIW_WINDOW {
public:
  UIW_POP_UP_MENU(int left = 0, int top = 0, uint16_t wnFlags = 0, uint16_t woFlags = 0);
  ~UIW_POP_UP_MENU() override;
  void* QueryInfo(INFO_REQUEST request, void* data) override;
  void CreateNative(HWND) override {}
  void DestroyNative() override {}
  // Shows the menu at (x, y) of the screen for `owner`; the chosen item acts. Returns it, or
  // null when the menu was dismissed.
  UI_WINDOW_OBJECT* Track(HWND owner, int x, int y);
  // The native menu of the items (rebuilt by Track).
  HMENU Build();
  HMENU menu = nullptr;

private:
  std::vector<class UIW_POP_UP_ITEM*> commands_;  // command id - 1 -> item, from Build
};

class UIW_POP_UP_ITEM : public UIW_BUTTON {
public:
  UIW_POP_UP_ITEM(const char* text, uint16_t mniFlags = 0, uint16_t btFlags = 0,
                  uint16_t woFlags = 0, USER_FUNCTION userFunction = nullptr, EVENT_TYPE value = 0);
  ~UIW_POP_UP_ITEM() override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  void CreateNative(HWND) override {}
  uint16_t mniFlags;
  UIW_POP_UP_MENU* menu = nullptr;  // a submenu, owned

protected:
  ObjectList* Children() override { return menu ? &menu->children : nullptr; }
};

class UIW_PULL_DOWN_ITEM;

// The menu bar of a window: a strip over the window's client area.
class UIW_PULL_DOWN_MENU : public UIW_WINDOW {
public:
  UIW_PULL_DOWN_MENU(int indentation = 0, uint16_t woFlags = 0);
  void UpdateRegion() override;
  void CreateNative(HWND parentWindow) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  DWORD NativeStyle() const override { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
  int indentation;
};

class UIW_PULL_DOWN_ITEM : public UIW_BUTTON {
public:
  UIW_PULL_DOWN_ITEM(const char* text, uint16_t wnFlags = 0, USER_FUNCTION userFunction = nullptr,
                     EVENT_TYPE value = 0);
  ~UIW_PULL_DOWN_ITEM() override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE Activate(EVENT_TYPE ccode = KE_SELECT) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void UpdateRegion() override;
  UIW_POP_UP_MENU* menu = nullptr;  // owned

protected:
  ObjectList* Children() override { return menu ? &menu->children : nullptr; }
};
