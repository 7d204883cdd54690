/*
 * Draws and drives two kinds of screen object, pictures with a title and scroll bars. An icon
 * takes its image from the storage by name or from INFO_WRITE_BITMAP, makes a native bitmap of it
 * once it has a window, and falls back to a built-in sign when there is no bitmap. A scroll bar
 * keeps its position in `info`; keys, mouse and SetValue all go through Step, which limits the
 * value, scrolls the owning list or text and then tells the user function. INFO_WRITE_VALUE, the
 * S_SET_ events and Load change `info` directly and tell nobody. Painting and hit testing each
 * work out the thumb's place from `info`, so their geometry must stay the same.
 */
#include <algorithm>
#include <cstring>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/object_factory.h"

// ---- UIW_ICON ----

namespace {

// The kit's own icons: a coloured disc with a sign.
bool DrawSystemIcon(HDC dc, const std::string& name, const RECT& r) {
  // The name must match exactly, case included; for another name nothing is drawn and the result
  // is false.
  struct Kind {
    const char* name;
    COLORREF disc;
    const char* sign;
  };
  static const Kind kKinds[] = {{"EXCLAMATION", RGB(255, 255, 0), "!"},
                                {"QUESTION", RGB(0, 0, 255), "?"},
                                {"HAND", RGB(255, 0, 0), "X"},
                                {"ASTERISK", RGB(0, 0, 255), "i"}};
  for (const Kind& k : kKinds) {
    if (name != k.name) continue;
    // The disc shrinks to fit a small area, is centred across it and sits at its top: an area 100
    // wide and 36 high gives a disc of 32 starting 34 from the left.
    int size = std::min<int>(32, std::min(r.right - r.left, r.bottom - r.top));
    RECT disc{r.left + (r.right - r.left - size) / 2, r.top, 0, 0};
    disc.right = disc.left + size;
    disc.bottom = disc.top + size;
    HBRUSH brush = CreateSolidBrush(k.disc);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, disc.left, disc.top, disc.right, disc.bottom);
    // The old brush goes back first, because GDI must not delete a brush that is still selected
    // into a DC.
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    // Yellow is the one light disc, so its sign is dark; the others get a light sign.
    kitdraw::Text(dc, disc, k.sign, k.disc == RGB(255, 255, 0) ? kitdraw::kDark : kitdraw::kLight, DT_CENTER);
    return true;
  }
  return false;
}

}  // namespace

UIW_ICON::UIW_ICON(int left, int top, const char* name, const char* t, uint16_t flags, uint16_t wo,
                   USER_FUNCTION user)
    : UI_WINDOW_OBJECT(left, top, 5, 2, wo), iconName(name ? name : ""), title(t ? t : ""), icFlags(flags) {
  searchID = ID_ICON;
  userFunction = user;
}

UIW_ICON::~UIW_ICON() {
  if (bitmap) DeleteObject(bitmap);
}

void UIW_ICON::SetText(const char* t) {
  title = t ? t : "";
  Redisplay();
}

void* UIW_ICON::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    // The caller's image is copied, so it may be dropped afterwards. Without a window only the
    // copy is kept, and CreateNative makes the bitmap from it later.
    case INFO_WRITE_BITMAP:
      if (data) {
        image = *static_cast<const UI_IMAGE*>(data);
        if (bitmap) DeleteObject(bitmap);
        bitmap = hwnd ? WindowsDisplay::CreateBitmap(image) : nullptr;
        Redisplay();
      }
      return nullptr;
    case INFO_READ_BITMAP_NAME: return const_cast<char*>(iconName.c_str());
    default: return UI_WINDOW_OBJECT::QueryInfo(request, data);
  }
}

void UIW_ICON::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  icFlags = record.classFlags;
  title = record.text;
  iconName = record.imageName;
}

void UIW_ICON::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.classFlags = icFlags;
  record.text = title;
  record.imageName = iconName;
}

// Grows the region to hold the picture with a margin, at least 36 by 36, plus 16 rows for a title;
// it never shrinks it. The edges are inclusive, hence the - 1: a 32 by 32 image with a title needs
// 36 by 52, so right becomes left + 35 and bottom top + 51.
void UIW_ICON::UpdateRegion() {
  UI_WINDOW_OBJECT::UpdateRegion();
  int w = std::max(image.width + 4, 36);
  int h = std::max(image.height + 4, 36) + (title.empty() ? 0 : 16);
  if (trueRegion.Width() < w) trueRegion.right = trueRegion.left + w - 1;
  if (trueRegion.Height() < h) trueRegion.bottom = trueRegion.top + h - 1;
}

void UIW_ICON::CreateNative(HWND parentWindow) {
  // An image that is already there, such as one given by INFO_WRITE_BITMAP, wins over the stored
  // one. When the storage has none, `image` stays empty, no bitmap is made and DrawItem tries the
  // built-in signs.
  if (image.pixels.empty() && !iconName.empty())
    if (UI_STORAGE* storage = DefaultStorage()) storage->ReadImage("~UI_ICON", iconName, image);
  UI_WINDOW_OBJECT::CreateNative(parentWindow);
  if (hwnd && !bitmap && !image.pixels.empty()) bitmap = WindowsDisplay::CreateBitmap(image);
}

LRESULT UIW_ICON::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The icon acts when the button is let go. In a double click the first release comes before
    // WM_LBUTTONDBLCLK, so KE_SELECT has already run when KE_DOUBLE_CLICK does.
    case WM_LBUTTONUP: Activate(KE_SELECT); return 0;
    case WM_LBUTTONDBLCLK: Activate(KE_DOUBLE_CLICK); return 0;
    default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  }
}

EVENT_TYPE UIW_ICON::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  UI_PALETTE p = Palette();
  kitdraw::Fill(c->dc, c->client, WindowsDisplay::Colour(p.background));
  RECT picture = c->client;
  // These 16 rows are the ones UpdateRegion adds for the title; change both together.
  if (!title.empty()) picture.bottom -= 16;
  if (bitmap) kitdraw::Bitmap(c->dc, bitmap, picture, false);
  else DrawSystemIcon(c->dc, iconName, picture);
  if (!title.empty()) {
    RECT t{c->client.left, c->client.bottom - 16, c->client.right, c->client.bottom};
    kitdraw::Text(c->dc, t, title, WindowsDisplay::Colour(p.foreground), DT_CENTER);
  }
  return 1;
}

// ---- UIW_SCROLL_BAR ----

UIW_SCROLL_BAR::UIW_SCROLL_BAR(int left, int top, int width, int height, uint16_t flags, uint16_t wo)
    : UI_WINDOW_OBJECT(left, top, width, height, wo), sbFlags(flags) {
  searchID = ID_SCROLL_BAR;
}

void* UIW_SCROLL_BAR::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_READ_VALUE:
      if (data) *static_cast<int32_t*>(data) = info.current;
      return data;
    case INFO_WRITE_VALUE:
      // Moves the bar silently: no user function and no scrolling of the parent, unlike SetValue.
      // The upper bound is never below the minimum, as std::clamp requires.
      if (data) {
        info.current = std::clamp(*static_cast<const int32_t*>(data), info.minimum, std::max(info.minimum, info.maximum));
        Redisplay();
      }
      return nullptr;
    default: return UI_WINDOW_OBJECT::QueryInfo(request, data);
  }
}

// When both flags are set, horizontal wins. With neither, the shape decides, from the client area
// once there is a window and from trueRegion before that; a square bar is vertical.
bool UIW_SCROLL_BAR::Vertical() const {
  if (sbFlags & SBF_HORIZONTAL) return false;
  if (sbFlags & SBF_VERTICAL) return true;
  if (hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom >= r.right;
  }
  return trueRegion.Height() >= trueRegion.Width();
}

EVENT_TYPE UIW_SCROLL_BAR::Event(const UI_EVENT& event) {
  if ((event.type == S_SET_HSCROLL || event.type == S_SET_VSCROLL) && event.data) {
    const bool horizontal = event.type == S_SET_HSCROLL;
    // Both direction bits are cleared before one is set, so the bar never ends up with two; the
    // other flags stay.
    sbFlags = static_cast<uint16_t>((sbFlags & ~(SBF_HORIZONTAL | SBF_VERTICAL)) | (horizontal ? SBF_HORIZONTAL : SBF_VERTICAL));
    info = *static_cast<const UI_SCROLL_INFORMATION*>(event.data);
    // The range is put in order before the position is limited to it. A minimum of 10, maximum of
    // 5 and current of 50 become 10, 10 and 10.
    if (info.maximum < info.minimum) info.maximum = info.minimum;
    info.current = std::clamp(info.current, info.minimum, info.maximum);
    Redisplay();
    return event.type;
  }
  return UI_WINDOW_OBJECT::Event(event);
}

void UIW_SCROLL_BAR::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  sbFlags = record.classFlags;
  // The record holds just these three values; `showing` and `delta` keep what they had.
  info.current = record.scroll[0];
  info.minimum = record.scroll[1];
  info.maximum = std::max(record.scroll[1], record.scroll[2]);
  info.current = std::clamp(info.current, info.minimum, info.maximum);
}

void UIW_SCROLL_BAR::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.classFlags = sbFlags;
  record.scroll = {static_cast<int16_t>(info.current), static_cast<int16_t>(info.minimum),
                   static_cast<int16_t>(info.maximum)};
}

// Counts as a released thumb, so the user function is told even when the value does not change.
void UIW_SCROLL_BAR::SetValue(int v) { Step(KE_SCROLL_THUMB_RELEASED, v); }

// The single path for moves that must be reported. The position is stored and the parent scrolled
// before the user function runs, so that function sees the new state. With a range of 0 to 100, a
// page forward from 95 by 10 stops at 100.
void UIW_SCROLL_BAR::Step(EVENT_TYPE step, int v) {
  int clamped = std::clamp(v, info.minimum, std::max(info.minimum, info.maximum));
  bool moved = clamped != info.current;
  // Dragging sends many mouse moves that map to the same position; these are dropped.
  if (step == KE_SCROLL_THUMB_MOVING && !moved) return;
  info.current = clamped;
  if (moved) {
    Redisplay();
    if (auto* list = dynamic_cast<UIW_VT_LIST*>(parent)) list->ScrollTo(clamped);
    else if (auto* text = dynamic_cast<UIW_TEXT*>(parent)) text->ScrollTo(clamped);
  }
  if (userFunction) {
    UI_EVENT event(step, clamped, 0, this);
    userFunction(this, event, KE_SELECT);
  }
}

// The steps may overshoot the range, since Step limits them. Both arrow pairs work whatever the
// bar's direction.
bool UIW_SCROLL_BAR::Key(UINT key) {
  switch (key) {
    case VK_UP: case VK_LEFT: Step(KE_SCROLL_LINE_BACK, info.current - info.delta); return true;
    case VK_DOWN: case VK_RIGHT: Step(KE_SCROLL_LINE_FORWARD, info.current + info.delta); return true;
    case VK_PRIOR: Step(KE_SCROLL_PAGE_BACK, info.current - info.showing); return true;
    case VK_NEXT: Step(KE_SCROLL_PAGE_FORWARD, info.current + info.showing); return true;
    case VK_HOME: Step(KE_SCROLL_TO_START, info.minimum); return true;
    case VK_END: Step(KE_SCROLL_TO_END, info.maximum); return true;
    default: return false;
  }
}

LRESULT UIW_SCROLL_BAR::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && Key(static_cast<UINT>(wParam))) return 0;
  if (message != WM_LBUTTONDOWN && message != WM_MOUSEMOVE && message != WM_LBUTTONUP && message != WM_CAPTURECHANGED)
    return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  RECT r;
  GetClientRect(hwnd, &r);
  // Everything is measured along the bar. The two arrows and the thumb are squares of side
  // `thick`, and the lower limits of 1 keep the divisions below from dividing by zero, as when
  // minimum equals maximum.
  int length = Vertical() ? r.bottom : r.right;
  int thick = Vertical() ? r.right : r.bottom;
  int at = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
  int range = std::max(1, info.maximum - info.minimum);
  int track = std::max(1, length - 2 * thick);
  int travel = std::max(1, track - thick);  // the thumb's own length is not travel
  // With length 200, thick 16 and range 0 to 100, track is 168 and travel 152; position 33 puts
  // the thumb at 16 + 50 = 66.
  int thumb = thick + (info.current - info.minimum) * (track - thick) / range;
  switch (message) {
    case WM_LBUTTONDOWN:
      // A bar of its own takes the focus, so that its keys reach it; a list's or a text's bar
      // leaves it to its owner, whose keys scroll it.
      if (!dynamic_cast<UIW_VT_LIST*>(parent) && !dynamic_cast<UIW_TEXT*>(parent) && IsSelectable()) {
        if (parent) parent->SetCurrent(this);
        else SetFocus(hwnd);
      }
      if (at < thick) Step(KE_SCROLL_LINE_BACK, info.current - info.delta);
      else if (at >= length - thick) Step(KE_SCROLL_LINE_FORWARD, info.current + info.delta);
      else if (at < thumb) Step(KE_SCROLL_PAGE_BACK, info.current - info.showing);
      else if (at > thumb + thick) Step(KE_SCROLL_PAGE_FORWARD, info.current + info.showing);
      else {
        // On the thumb: it follows the pointer until the button is let go.
        dragging = true;
        // Remembers where the thumb was gripped, so it does not jump to put its edge under the
        // pointer.
        grabOffset = at - thumb;
        SetCapture(hwnd);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (dragging) {
        int wanted = at - grabOffset - thick;
        // The inverse of the thumb formula, with half of travel added to round to the nearest. In
        // the example above, thumb 66 gives wanted 50 and (5000 + 76) / 152 = 33; plain division
        // would give 32 and move the bar without a drag. The clamp lets the pointer run past the
        // ends.
        Step(KE_SCROLL_THUMB_MOVING, info.minimum + (std::clamp(wanted, 0, travel) * range + travel / 2) / travel);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; otherwise the
        // release would be told twice.
        dragging = false;
        ReleaseCapture();
        Step(KE_SCROLL_THUMB_RELEASED, info.current);
      }
      return 0;
    default:  // WM_CAPTURECHANGED
      // The capture went elsewhere in the middle of a drag, so the drag ends here and the user
      // function still gets its release. `at` means nothing for this message and is not used.
      if (dragging) {
        dragging = false;
        Step(KE_SCROLL_THUMB_RELEASED, info.current);
      }
      return 0;
  }
}

EVENT_TYPE UIW_SCROLL_BAR::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  RECT r = c->client;
  kitdraw::Fill(c->dc, r, RGB(224, 224, 224));
  bool vertical = Vertical();
  int length = vertical ? r.bottom : r.right;
  int thick = vertical ? r.right : r.bottom;
  RECT first = vertical ? RECT{0, 0, thick, thick} : RECT{0, 0, thick, thick};
  RECT last = vertical ? RECT{0, length - thick, thick, length} : RECT{length - thick, 0, length, thick};
  int range = std::max(1, info.maximum - info.minimum);
  int track = std::max(1, length - 2 * thick);
  // The thumb's place as NativeMessage computes it for hits; on a bar too short for any travel it
  // stays right behind the first arrow.
  int pos = thick + (info.current - info.minimum) * std::max(0, track - thick) / range;
  RECT thumb = vertical ? RECT{0, pos, thick, pos + thick} : RECT{pos, 0, pos + thick, thick};
  for (const RECT* b : {&first, &last, &thumb}) {
    kitdraw::Fill(c->dc, *b, kitdraw::kFace);
    kitdraw::Bevel(c->dc, *b, true);
  }
  kitdraw::Text(c->dc, first, vertical ? "^" : "<", kitdraw::kDark, DT_CENTER);
  kitdraw::Text(c->dc, last, vertical ? "v" : ">", kitdraw::kDark, DT_CENTER);
  return 1;
}
