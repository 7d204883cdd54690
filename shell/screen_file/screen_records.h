// The records of the screen-object classes inside screen-file objects, read into a host-order
// model that the window kit turns into its objects. The reader keeps every flag word and
// unnamed value unchanged (their meaning is the kit's) and keeps function names as text:
// binding them to the program's user-function table is the kit's job when it builds objects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen_file/screen_file.h"

// The class table: the class ids written before every child record. Frozen file values.
enum class ScreenClass : int16_t {
  UIW_BORDER = 1,
  UIW_BUTTON = 2,
  UIW_DATE = 3,
  UIW_ICON = 5,
  UIW_MAXIMIZE_BUTTON = 7,
  UIW_MINIMIZE_BUTTON = 8,
  UIW_PROMPT = 11,
  UIW_STRING = 13,
  UIW_TEXT = 15,
  UIW_TITLE = 17,
  UIW_POP_UP_ITEM = 19,
  UIW_GROUP = 23,
  UIW_BIGNUM = 24,
  UIW_POP_UP_MENU = 1002,
  UIW_PULL_DOWN_ITEM = 1003,
  UIW_PULL_DOWN_MENU = 1004,
  UIW_SCROLL_BAR = 1005,
  UIW_SYSTEM_BUTTON = 1006,
  UIW_WINDOW = 1007,
  UIW_COMBO_BOX = 1008,
  UIW_VT_LIST = 1010,
};

bool IsScreenClass(int16_t id);
const char* ScreenClassName(ScreenClass cls);  // "UIW_BUTTON"
bool ScreenClassFromName(std::string_view name, ScreenClass& out);
// Classes whose record starts with the common part C (directly, or inside their W).
bool ScreenClassHasCommon(ScreenClass cls);
// Classes whose record is (or starts with) a window record W: children and window flags.
bool ScreenClassIsWindow(ScreenClass cls);
// Classes that carry one inner window: the pop-up menu of an item, the system menu of a
// system button (unless bit 0 of its flags is set), the list of a combo box.
bool ScreenClassHasInner(ScreenClass cls);

constexpr uint16_t SYSTEM_BUTTON_NO_MENU = 0x0001;
constexpr int MAX_SCREEN_NESTING = 32;       // records inside records
constexpr size_t MAX_SCREEN_OBJECTS = 16384;  // objects in one top-level record

// The common part C.
struct ScreenCommon {
  uint16_t numberId = 0;
  std::string stringId;  // at most 32 characters; found by windows case-insensitively
  uint16_t objectFlags = 0;
  uint16_t statusFlags = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;  // character cells
  int16_t helpContext = 0;
  uint16_t word1 = 0, word2 = 0;  // the kit's, carried unchanged
  std::string firstFunction;      // looked up in the user table; kept beside the user function
  std::string userFunction;       // looked up in the user table; becomes the object's user function

  bool operator==(const ScreenCommon&) const = default;
};

// One screen object as read. Which fields a class uses:
//   common        every class with ScreenClassHasCommon (for window classes: the W's own C)
//   classFlags    button, string (also date, bignum), icon, scroll-bar and system-button flags
//   subFlags      date flags, number flags (bignum), item flags (pop-up item)
//   value, secondValue   button values (also pop-up and pull-down items)
//   maxLength     string, date, bignum, text: the text holds at most this many characters
//   scroll        the three scroll-bar values
//   text          button/item, prompt, string, date, bignum and text texts, title caption,
//                 icon title, group text
//   imageName     a button's bitmap (in "~UI_BITMAP") or an icon's icon (in "~UI_ICON")
//   range         date and bignum range
//   displayMetrics  only a top-level window read by name: the designing display's four values
//   children, windowFlags   window classes and UIW_TEXT, children in file order
//   compareFunction window classes: looked up in the user table for the child list
//   inner         0 or 1 record: an item's UIW_POP_UP_MENU, a system button's system menu
//                 (UIW_POP_UP_MENU), a combo box's list (UIW_VT_LIST, whose window flags the
//                 kit adds to the combo box's)
struct ScreenObjectRecord {
  ScreenClass classId = ScreenClass::UIW_WINDOW;
  ScreenCommon common;
  uint16_t classFlags = 0;
  uint16_t subFlags = 0;
  int16_t value = 0;
  int16_t secondValue = 0;
  int16_t maxLength = 0;
  std::array<int16_t, 3> scroll{};
  std::string text;
  std::string imageName;
  std::string range;
  bool hasDisplayMetrics = false;
  std::array<int32_t, 4> displayMetrics{};
  std::vector<ScreenObjectRecord> children;
  uint16_t windowFlags = 0;
  std::string compareFunction;
  std::vector<ScreenObjectRecord> inner;

  const ScreenObjectRecord* Inner() const { return inner.empty() ? nullptr : &inner.front(); }
  bool operator==(const ScreenObjectRecord&) const = default;
};

// Reads the record of class `cls` from an object's bytes; `topLevel` is a record read by name,
// whose W starts with the display metrics. On failure `out` holds what was read before the
// fault (an unknown class id stops the children there) and `why`, when given, says where.
ScreenStatus ParseScreenRecord(std::span<const uint8_t> object, ScreenClass cls, bool topLevel,
                               ScreenObjectRecord& out, std::string* why = nullptr);
// A top-level window: ParseScreenRecord(object, UIW_WINDOW, true, ...).
ScreenStatus ParseScreenWindow(std::span<const uint8_t> object, ScreenObjectRecord& out, std::string* why = nullptr);

// Builds the record of a window from its kit name ("RAIDSCRN.DAT~MAIN_RAID_WINDOW" or
// "FILE~DIR~NAME"): the object in the named directory, or in "~UIW_WINDOW" when none is given
// or it cannot be entered. The file's current directory is left as it was. Any status but OK
// means the window carries the kit's error status.
ScreenStatus ReadScreenWindow(const ScreenFile& file, std::string_view screenName, ScreenObjectRecord& out,
                              std::string* why = nullptr);
