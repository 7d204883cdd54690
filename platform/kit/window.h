// UIW_WINDOW: a window of the kit, top-level or inside another. It owns its children in order
// (that order is the Tab order), and it owns the native frame: a UIW_TITLE child gives it a
// caption, UIW_BORDER a frame, UIW_SYSTEM_BUTTON a close box, the maximize and minimize buttons
// their boxes, UIW_PULL_DOWN_MENU a menu bar. A window whose children carry WOAF_MDI_OBJECT is
// an MDI frame: they live in its native MDI client, which can tile and cascade them.
#pragma once

#include <string>

#include "platform/kit/window_object.h"

// Window flags (wnFlags).
constexpr uint16_t WNF_NO_WRAP = 0x0001;
constexpr uint16_t WNF_SELECT_MULTIPLE = 0x0004;  // lists: several items may be selected
constexpr uint16_t WNF_AUTO_SORT = 0x0010;
constexpr uint16_t WNF_NO_SCROLL = 0x0040;

// A program event (E_PROGRAM_FIRST and above) that the window itself does not handle goes on
// to its current child.
class UIW_WINDOW : public UI_WINDOW_OBJECT {
public:
  UIW_WINDOW(int left, int top, int width, int height, uint16_t woFlags = 0,
             uint16_t woAdvancedFlags = 0, int16_t helpContext = 0);
  // Builds the window from the screen file by name ("RAIDSCRN.DAT~NAME", "FILE~DIR~NAME")
  // through `storage` (null: the kit's default storage). A missing file, window or class
  // leaves it with what could be read and WOS_READ_ERROR (0x200).
  explicit UIW_WINDOW(const char* name, UI_STORAGE* storage = nullptr);
  ~UIW_WINDOW() override;

  void* QueryInfo(INFO_REQUEST request, void* data) override;
  EVENT_TYPE Event(const UI_EVENT& event) override;
  void Load(const UI_OBJECT_RECORD& record) override;
  void Store(UI_OBJECT_RECORD& record) const override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  void CreateNative(HWND parentWindow) override;
  void DestroyNative() override;
  LRESULT NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  const char* Text() const override;  // the title
  void SetText(const char* text) override;
  DWORD NativeStyle() const override;

  // Adds a child at the end (its native window is made when this one has its own). Returns
  // the window, so that adds can be chained.
  UIW_WINDOW& Add(UI_WINDOW_OBJECT* object);
  UIW_WINDOW& operator+(UI_WINDOW_OBJECT* object) { return Add(object); }
  // Takes a child out (not deleted); null when it is not a child.
  UI_WINDOW_OBJECT* Subtract(UI_WINDOW_OBJECT* object);
  UI_WINDOW_OBJECT* RemoveChild(UI_WINDOW_OBJECT* object) { return Subtract(object); }
  UIW_WINDOW& operator-(UI_WINDOW_OBJECT* object) {
    Subtract(object);
    return *this;
  }

  // The child with the focus; null when none.
  UI_WINDOW_OBJECT* Current() const { return current; }
  // A child that goes away stops being the current one.
  void ChildRemoved(UI_WINDOW_OBJECT* child) override;
  // Gives a selectable child the focus (null: the first selectable one).
  void SetCurrent(UI_WINDOW_OBJECT* child) override;
  // Moves the focus to the next (or previous) selectable child, wrapping.
  void NextField(bool backwards = false) override;
  // Applies the menu bar's height and the MDI client to the children's regions.
  int ClientTop() const override;
  // The display metrics the screen file gives the window, when it gives valid ones: its own
  // and its children's regions are in cells of those metrics.
  const UI_CELL_METRICS* DesignMetrics() const override { return hasDesignMetrics ? &designMetrics : nullptr; }
  HWND MdiClient() const { return mdiClient; }
  bool IsMdiFrame() const;

  ObjectList children;  // regular children and the frame's support objects, in order
  bool hasDesignMetrics = false;
  UI_CELL_METRICS designMetrics;
  uint16_t wnFlags = 0;
  std::string title;
  UI_WINDOW_OBJECT* current = nullptr;
  HWND mdiClient = nullptr;

protected:
  ObjectList* Children() override { return &children; }
  bool HasSupport(int16_t classId) const;
  void ReadFrom(const char* name, UI_STORAGE* storage);
};
