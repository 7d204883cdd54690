/*
 * Builds an object from a record in two steps: NewObject makes an empty one by class id, then its
 * Load fills it in. Load may call CreateObject again for children and inner menus, so a whole tree
 * grows by recursion, bounded by `gDepth`. That counter and the default storage are plain globals
 * without locking, so building belongs on one thread.
 */
#include "platform/kit/object_factory.h"

#include "platform/kit/controls.h"

namespace {

// Just a pointer kept for the program; nothing here deletes it.
UI_STORAGE* gStorage = nullptr;

// Records nested deeper than this are not built (the reader bounds them too).
constexpr int kMaxDepth = 64;
int gDepth = 0;

UI_WINDOW_OBJECT* NewObject(int16_t classId) {
  switch (classId) {
    case ID_BORDER: return new UIW_BORDER();
    case ID_BUTTON: return new UIW_BUTTON(0, 0, 1, "");
    case ID_DATE: return new UIW_DATE(0, 0, 1, "");
    case ID_ICON: return new UIW_ICON(0, 0, "");
    case ID_MAXIMIZE_BUTTON: return new UIW_MAXIMIZE_BUTTON();
    case ID_MINIMIZE_BUTTON: return new UIW_MINIMIZE_BUTTON();
    case ID_PROMPT: return new UIW_PROMPT(0, 0, "");
    case ID_STRING: return new UIW_STRING(0, 0, 1, "");
    case ID_TEXT: return new UIW_TEXT(0, 0, 1, 1, "");
    case ID_TITLE: return new UIW_TITLE();
    case ID_POP_UP_ITEM: return new UIW_POP_UP_ITEM("");
    case ID_GROUP: return new UIW_GROUP(0, 0, 1, 1, "");
    case ID_BIGNUM: return new UIW_BIGNUM(0, 0, 1, 0);
    case ID_POP_UP_MENU: return new UIW_POP_UP_MENU();
    case ID_PULL_DOWN_ITEM: return new UIW_PULL_DOWN_ITEM("");
    case ID_PULL_DOWN_MENU: return new UIW_PULL_DOWN_MENU();
    case ID_SCROLL_BAR: return new UIW_SCROLL_BAR(0, 0, 1, 1);
    case ID_SYSTEM_BUTTON: return new UIW_SYSTEM_BUTTON();
    case ID_WINDOW: return new UIW_WINDOW(0, 0, 1, 1);
    case ID_COMBO_BOX: return new UIW_COMBO_BOX(0, 0, 1, 1);
    case ID_VT_LIST: return new UIW_VT_LIST(0, 0, 1, 1);
    default: return nullptr;
  }
}

}  // namespace

namespace kitfactory {

// Lists the same ids as NewObject; a class added to one switch has to be added to the other.
bool IsKnownClass(int16_t classId) {
  switch (classId) {
    case ID_BORDER: case ID_BUTTON: case ID_DATE: case ID_ICON: case ID_MAXIMIZE_BUTTON:
    case ID_MINIMIZE_BUTTON: case ID_PROMPT: case ID_STRING: case ID_TEXT: case ID_TITLE:
    case ID_POP_UP_ITEM: case ID_GROUP: case ID_BIGNUM: case ID_POP_UP_MENU: case ID_PULL_DOWN_ITEM:
    case ID_PULL_DOWN_MENU: case ID_SCROLL_BAR: case ID_SYSTEM_BUTTON: case ID_WINDOW:
    case ID_COMBO_BOX: case ID_VT_LIST:
      return true;
    default: return false;
  }
}

UI_WINDOW_OBJECT* CreateObject(const UI_OBJECT_RECORD& record, bool& error) {
  // The outermost record arrives with gDepth 0, so 64 nested levels are built and the 65th is
  // refused.
  if (gDepth >= kMaxDepth) {
    error = true;
    return nullptr;
  }
  UI_WINDOW_OBJECT* object = NewObject(record.classId);
  if (!object) {
    error = true;
    return nullptr;
  }
  ++gDepth;
  object->Load(record);
  --gDepth;
  // The object is returned even with `error` set, and the caller owns it. `error` is never cleared
  // here, so callers start it at false.
  if (object->woStatus & WOS_READ_ERROR) error = true;
  return object;
}

}  // namespace kitfactory

void SetDefaultStorage(UI_STORAGE* storage) { gStorage = storage; }
UI_STORAGE* DefaultStorage() { return gStorage; }
