// The kit's model of one screen object as the screen file describes it, and the storage that
// reads windows and images by name. The program supplies the storage (its screen-file reader);
// the kit builds its objects from the records (object_factory.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Records of the class ids below carry these fields (the flag words are the kit's and pass
// through unchanged):
//   common part    numberId .. userFunction (every class but border, title, max/min/system buttons)
//   classFlags     button, string, date, bignum, icon, scroll-bar and system-button flags
//   subFlags       date flags, number flags, pop-up item flags
//   value, secondValue   buttons and items
//   maxLength      string, date, bignum, text
//   text           the object's text (title caption, icon title, group text)
//   imageName      a button's bitmap (in "~UI_BITMAP"), an icon's icon (in "~UI_ICON")
//   children, windowFlags, compareFunction   windows, lists, groups, menus, text
//   inner          an item's pop-up menu, a system button's menu, a combo box's list
struct UI_OBJECT_RECORD {
  int16_t classId = 1007;
  uint16_t numberId = 0;
  std::string stringId;
  uint16_t objectFlags = 0;
  uint16_t statusFlags = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  int16_t helpContext = 0;
  uint16_t word1 = 0, word2 = 0;
  std::string firstFunction;
  std::string userFunction;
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
  std::array<int32_t, 4> displayMetrics{};  // cell width, cell height, mini numerator, mini denominator
  std::vector<UI_OBJECT_RECORD> children;
  uint16_t windowFlags = 0;
  std::string compareFunction;
  std::vector<UI_OBJECT_RECORD> inner;
};

// An image of the screen file: one byte a pixel, rows top-down; 0-15 the kit's 16 colours,
// 255 transparent, anything else black.
struct UI_IMAGE {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

class UI_STORAGE {
public:
  virtual ~UI_STORAGE() = default;
  // The record of the window named "FILE~NAME" or "FILE~DIR~NAME". 0 on success; any other
  // value means the window is to carry the read-error status (`out` may hold what was read
  // before the fault, the children read so far among it).
  virtual int ReadWindow(const std::string& name, UI_OBJECT_RECORD& out) = 0;
  // An image from a directory of the file ("~UI_BITMAP", "~UI_ICON"). 0 on success.
  virtual int ReadImage(const std::string& directory, const std::string& name, UI_IMAGE& out) = 0;
};
