/*
 * Implements push buttons, check boxes and radio buttons, with the small objects of a window's
 * frame. A press and release inside a button reach Activate through NativeMessage; it updates the
 * selected state, runs the base class's activation and then posts the button's value or passes it
 * to its own Event. DrawItem paints from `pressed`, btFlags and woStatus, so code that changes the
 * look calls Redisplay. Pictures are found by name in the default storage, kept in `image`, and
 * turned into a GDI bitmap only once there is a native window.
 */
#include <algorithm>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/object_factory.h"

// ---- Frame support objects ----

UIW_BORDER::UIW_BORDER() : UI_WINDOW_OBJECT(0, 0, 1, 1) { searchID = ID_BORDER; }

UIW_TITLE::UIW_TITLE(const char* t) : UI_WINDOW_OBJECT(0, 0, 1, 1), text(t ? t : "") { searchID = ID_TITLE; }

void UIW_TITLE::Load(const UI_OBJECT_RECORD& record) { text = record.text; }

void UIW_TITLE::Store(UI_OBJECT_RECORD& record) const {
  record.classId = ID_TITLE;
  record.text = text;
}

void UIW_TITLE::SetText(const char* t) {
  text = t ? t : "";
  // The window keeps its own copy of the title, which must follow this one. Without a UIW_WINDOW
  // as parent only the local text changes.
  if (auto* window = dynamic_cast<UIW_WINDOW*>(parent)) {
    window->title = text;
    if (window->hwnd) SetWindowTextA(window->hwnd, text.c_str());
  }
}

UIW_MAXIMIZE_BUTTON::UIW_MAXIMIZE_BUTTON() : UI_WINDOW_OBJECT(0, 0, 1, 1) { searchID = ID_MAXIMIZE_BUTTON; }
UIW_MINIMIZE_BUTTON::UIW_MINIMIZE_BUTTON() : UI_WINDOW_OBJECT(0, 0, 1, 1) { searchID = ID_MINIMIZE_BUTTON; }

UIW_SYSTEM_BUTTON::UIW_SYSTEM_BUTTON(uint16_t flags) : UI_WINDOW_OBJECT(0, 0, 1, 1), syFlags(flags) {
  searchID = ID_SYSTEM_BUTTON;
}

UIW_SYSTEM_BUTTON::~UIW_SYSTEM_BUTTON() { delete menu; }

void UIW_SYSTEM_BUTTON::Load(const UI_OBJECT_RECORD& record) {
  syFlags = record.classFlags;
  // Uses the first inner record only. The old menu is deleted before being replaced because this
  // object owns it, as the destructor shows.
  if (!(syFlags & SYF_NO_MENU) && !record.inner.empty()) {
    bool error = false;
    delete menu;
    menu = dynamic_cast<UIW_POP_UP_MENU*>(kitfactory::CreateObject(record.inner.front(), error));
  }
}

// ---- UIW_BUTTON ----

UIW_BUTTON::UIW_BUTTON(int left, int top, int width, const char* t, uint16_t flags, uint16_t wo,
                       USER_FUNCTION user, EVENT_TYPE v, const char* bitmap)
    : UI_WINDOW_OBJECT(left, top, width, 1, wo), text(t ? t : ""), btFlags(flags), value(v),
      bitmapName(bitmap ? bitmap : "") {
  searchID = ID_BUTTON;
  userFunction = user;
}

UIW_BUTTON::~UIW_BUTTON() {
  if (bitmap) DeleteObject(bitmap);
}

// Tells Activate whether the value is posted or stays with the button's own Event.
bool UIW_BUTTON::PostsValue() const {
  if (btFlags & BTF_SEND_MESSAGE) return true;
  // Menu items, and the items of a combo box's list (chosen as from a menu), always post.
  if (searchID == ID_POP_UP_ITEM || searchID == ID_PULL_DOWN_ITEM) return true;
  // A combo box's item sits two levels down: its parent is the list, and the list's parent is the
  // combo box.
  return parent && parent->parent && parent->parent->searchID == ID_COMBO_BOX;
}

bool UIW_BUTTON::InList() const { return parent && parent->searchID == ID_VT_LIST; }

void UIW_BUTTON::SetText(const char* t) {
  text = t ? t : "";
  if (hwnd) SetWindowTextA(hwnd, text.c_str());
  Redisplay();
}

void UIW_BUTTON::SetBitmap(const UI_IMAGE& newImage) {
  image = newImage;
  if (bitmap) DeleteObject(bitmap);
  // Without a native window the handle stays null, and CreateNative builds it later from `image`.
  bitmap = hwnd ? WindowsDisplay::CreateBitmap(image) : nullptr;
  Redisplay();
}

bool UIW_BUTTON::LoadBitmap(const std::string& name) {
  bitmapName = name;
  UI_STORAGE* storage = DefaultStorage();
  UI_IMAGE loaded;
  // Reads into a local, so a failed read leaves the present picture in place, although the new
  // name is already recorded.
  if (name.empty() || !storage || storage->ReadImage("~UI_BITMAP", name, loaded) != 0) return false;
  SetBitmap(loaded);
  return true;
}

// Reads the picture on first use. If there is no default storage yet, the image stays empty and a
// later call tries again.
const UI_IMAGE& UIW_BUTTON::Image() {
  if (image.pixels.empty() && !bitmapName.empty())
    if (UI_STORAGE* storage = DefaultStorage()) storage->ReadImage("~UI_BITMAP", bitmapName, image);
  return image;
}

void UIW_BUTTON::CreateNative(HWND parentWindow) {
  if (image.pixels.empty() && !bitmapName.empty()) {
    UI_STORAGE* storage = DefaultStorage();
    if (storage) storage->ReadImage("~UI_BITMAP", bitmapName, image);
  }
  UI_WINDOW_OBJECT::CreateNative(parentWindow);
  // Comes after the base call because hwnd must exist; a handle already made is kept.
  if (hwnd && !bitmap && !image.pixels.empty()) bitmap = WindowsDisplay::CreateBitmap(image);
}

void UIW_BUTTON::UpdateRegion() {
  // The base class sets the region, which is then only enlarged. The edges are inclusive: an image
  // 16 high needs 20 rows, so a top of 10 gives a bottom of 29. The width is raised only for a
  // button without text.
  UI_WINDOW_OBJECT::UpdateRegion();
  // A button is at least as high as its bitmap.
  if (image.height > 0 && trueRegion.Height() < image.height + 4)
    trueRegion.bottom = trueRegion.top + image.height + 4 - 1;
  if (image.width > 0 && text.empty() && trueRegion.Width() < image.width + 4)
    trueRegion.right = trueRegion.left + image.width + 4 - 1;
}

// The type behind `data` depends on the request: int32_t for values, UI_IMAGE for a bitmap, a C
// string for a name. The name returned points into bitmapName and lasts only until that string
// changes.
void* UIW_BUTTON::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_READ_VALUE:
      if (data) *static_cast<int32_t*>(data) = value;
      return data;
    case INFO_WRITE_VALUE:
      if (data) value = *static_cast<const int32_t*>(data);
      return nullptr;
    case INFO_WRITE_BITMAP:
      if (data) SetBitmap(*static_cast<const UI_IMAGE*>(data));
      return nullptr;
    case INFO_READ_BITMAP_NAME: return const_cast<char*>(bitmapName.c_str());
    case INFO_WRITE_BITMAP_NAME:
      LoadBitmap(data ? static_cast<const char*>(data) : "");
      return nullptr;
    default: return UI_WINDOW_OBJECT::QueryInfo(request, data);
  }
}

// Sets the fields directly and reads no picture; CreateNative or Image fetches it by name later.
void UIW_BUTTON::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  btFlags = record.classFlags;
  value = record.value;
  secondValue = record.secondValue;
  text = record.text;
  bitmapName = record.imageName;
}

void UIW_BUTTON::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.classFlags = btFlags;
  record.value = static_cast<int16_t>(value);
  record.secondValue = secondValue;
  record.text = text;
  record.imageName = bitmapName;
}

// The selected state changes before the base class runs, so whatever that calls already sees the
// new state.
EVENT_TYPE UIW_BUTTON::Activate(EVENT_TYPE ccode) {
  if ((btFlags & (BTF_CHECK_BOX | BTF_RADIO_BUTTON)) && !(btFlags & BTF_NO_TOGGLE)) {
    if (btFlags & BTF_RADIO_BUTTON) {
      // One radio button of its window is selected at a time.
      if (auto* window = dynamic_cast<UIW_WINDOW*>(parent)) {
        for (ListElement* e = window->children.First(); e; e = e->Next()) {
          auto* o = dynamic_cast<UIW_BUTTON*>(static_cast<UI_WINDOW_OBJECT*>(e));
          if (o && o != this && (o->btFlags & BTF_RADIO_BUTTON)) {
            o->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
            o->Redisplay();
          }
        }
      }
      // Set, not flipped, so choosing a radio button that is already selected leaves it selected.
      woStatus |= WOS_SELECTED;
    } else {
      woStatus ^= WOS_SELECTED;
    }
    Redisplay();
  }
  EVENT_TYPE answer = UI_WINDOW_OBJECT::Activate(ccode);
  // A value of 0 means none. Only KE_SELECT delivers the value; other codes stop after the base
  // class's activation.
  if (value == 0 || ccode != KE_SELECT) return answer;
  if (PostsValue()) {
    PostValue(value);
  } else {
    // Kept to the button itself: a class of the program takes its value in its Event.
    UI_EVENT own(value, 0, 0, this);
    Event(own);
  }
  return answer;
}

LRESULT UIW_BUTTON::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      UI_WINDOW_OBJECT::NativeMessage(WM_LBUTTONDOWN, wParam, lParam);
      if (auto* list = dynamic_cast<UIW_VT_LIST*>(parent)) list->SetCurrentItem(this);
      pressed = true;
      doubleClick = message == WM_LBUTTONDBLCLK;
      // With the capture held, the release arrives here even when the pointer has left the button.
      SetCapture(hwnd);
      Redisplay();
      return 0;
    case WM_LBUTTONUP: {
      if (!pressed) return 0;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case would
      // otherwise treat the normal release as a lost press.
      pressed = false;
      ReleaseCapture();
      Redisplay();
      RECT r;
      GetClientRect(hwnd, &r);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Releasing outside the button cancels the click.
      if (PtInRect(&r, p)) {
        Activate(KE_SELECT);
        // A second click also tells the user function of the double click.
        if (doubleClick) UI_WINDOW_OBJECT::Activate(KE_DOUBLE_CLICK);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture in mid-press: the button comes up without being activated.
      if (pressed) {
        pressed = false;
        Redisplay();
      }
      return 0;
    default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  }
}

EVENT_TYPE UIW_BUTTON::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  RECT r = c->client;
  UI_PALETTE p = Palette();
  // Only list rows show selection by colour; check boxes and radio buttons elsewhere show it by
  // the mark in their box.
  bool selectedRow = InList() && (woStatus & WOS_SELECTED);
  COLORREF face = selectedRow ? kitdraw::kSelection : WindowsDisplay::Colour(p.background);
  COLORREF ink = selectedRow ? kitdraw::kLight : WindowsDisplay::Colour(p.foreground);
  if (!IsSelectable()) ink = kitdraw::kGreyText;
  kitdraw::Fill(c->dc, r, face);
  RECT content = r;
  bool check = (btFlags & (BTF_CHECK_BOX | BTF_RADIO_BUTTON)) != 0;
  if (check) {
    // The box is at most 13 pixels and leaves 2 free: a row 12 high gets a box of 10, starting 1
    // pixel down.
    int size = std::min<int>(13, r.bottom - r.top - 2);
    RECT box{r.left + 2, r.top + (r.bottom - r.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    kitdraw::Fill(c->dc, box, kitdraw::kLight);
    kitdraw::Bevel(c->dc, box, false);
    if (woStatus & WOS_SELECTED) {
      RECT mark = box;
      InflateRect(&mark, -3, -3);
      kitdraw::Fill(c->dc, mark, kitdraw::kDark);
    }
    content.left = box.right + 4;
  } else if (!(btFlags & BTF_NO_3D) && !InList()) {
    kitdraw::Bevel(c->dc, r, !pressed);
    // Moves the content with the sunken edge, so that the button looks pushed in.
    if (pressed) OffsetRect(&content, 1, 1);
  }
  if (bitmap) {
    kitdraw::Bitmap(c->dc, bitmap, content, !text.empty());
    if (!text.empty()) content.left += image.width + 6;
  }
  if (!text.empty()) {
    // Text is centred only on a plain button, unless WOF_JUSTIFY_CENTER asks for it elsewhere.
    UINT format = bitmap || check || InList() ? DT_LEFT : DT_CENTER;
    if (woFlags & WOF_JUSTIFY_CENTER) format = DT_CENTER;
    RECT t = content;
    if (format == DT_LEFT) t.left += 2;
    kitdraw::Text(c->dc, t, text, ink, format);
  }
  if (c->focused && !InList()) kitdraw::Focus(c->dc, r);
  return 1;
}
