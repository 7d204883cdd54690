// The X11 display: one X window that shows the desktop image and turns X input into input
// events. Only 24-bit TrueColor visuals are used, whose pixels match the desktop image.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"

namespace win32 {
namespace {

// Maps an X keysym to a virtual key code, or to 0, which makes ReadInput drop the key. The ranges
// use the fact that both sides number letters, digits and function keys consecutively: XK_c is two
// past XK_a and gives 'A' + 2 = 'C'. Lower and upper case give the same key.
UINT VirtualKeyOf(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<UINT>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<UINT>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<UINT>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F12) return static_cast<UINT>(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    // The left and right modifier keys are not told apart.
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: return VK_MENU;
    case XK_Pause: return VK_PAUSE;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Help: return VK_HELP;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    default: return 0;
  }
}

// Owns the X connection from construction on, together with the window, graphics context and
// cursors made on it. The window system draws the picture; this class copies areas of it to the
// window and queues input in the other direction.
class X11Display final : public Display {
public:
  X11Display(::Display* x, int width, int height, const std::string& title) : x_(x), width_(width), height_(height) {
    int screen = DefaultScreen(x_);
    XVisualInfo info;
    if (!XMatchVisualInfo(x_, screen, 24, TrueColor, &info)) ok_ = false;
    visual_ = info.visual;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(x_, screen);
    // A window whose visual may differ from its parent's needs its own colormap and border pixel;
    // with the inherited defaults the server can refuse to create it.
    attrs.colormap = XCreateColormap(x_, RootWindow(x_, screen), visual_, AllocNone);
    attrs.border_pixel = 0;
    // Selects what ReadInput handles: StructureNotifyMask brings the ConfigureNotify events. The
    // close request is a ClientMessage, which needs no mask.
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    window_ = XCreateWindow(x_, RootWindow(x_, screen), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            0, 24, InputOutput, visual_, CWBackPixel | CWColormap | CWBorderPixel | CWEventMask, &attrs);
    XStoreName(x_, window_, title.c_str());
    deleteAtom_ = XInternAtom(x_, "WM_DELETE_WINDOW", False);
    // With this protocol set, the window manager's close button sends a message that becomes
    // kClose, instead of cutting the connection.
    XSetWMProtocols(x_, window_, &deleteAtom_, 1);
    gc_ = XCreateGC(x_, window_, 0, nullptr);
    XMapWindow(x_, window_);
    // Xlib buffers requests, so without a flush the window might not appear until something else
    // sent the buffer.
    XFlush(x_);
  }
  ~X11Display() override {
    // Everything made on the connection is released while it is still open; closing it comes last.
    XUndefineCursor(x_, window_);
    for (auto& [key, cursor] : fontCursors_) XFreeCursor(x_, cursor);
    for (auto& [key, cursor] : imageCursors_) XFreeCursor(x_, cursor);
    XFreeGC(x_, gc_);
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  bool ok() const { return ok_; }
  bool IsHeadless() const override { return false; }
  int ConnectionFd() const override { return ConnectionNumber(x_); }
  unsigned long NativeWindow() const override { return window_; }

  void ReadInput(std::vector<InputEvent>& out) override {
    // Drains what has arrived. XNextEvent would block on an empty queue, so it is called only
    // while XPending reports an event.
    while (XPending(x_)) {
      XEvent ev;
      XNextEvent(x_, &ev);
      InputEvent e;
      switch (ev.type) {
        case MotionNotify:
          e.kind = InputEvent::kMouseMove;
          e.x = ev.xmotion.x;
          e.y = ev.xmotion.y;
          out.push_back(e);
          break;
        case ButtonPress:
        case ButtonRelease:
          if (ev.xbutton.button == 4 || ev.xbutton.button == 5) {  // the wheel: one notch a press
            // Each notch comes as a press and a release; counting both would scroll twice.
            if (ev.type != ButtonPress) break;
            e.kind = InputEvent::kWheel;
            e.x = ev.xbutton.x;
            e.y = ev.xbutton.y;
            e.wheel = ev.xbutton.button == 4 ? WHEEL_DELTA : -WHEEL_DELTA;
            out.push_back(e);
            break;
          }
          // InputEvent knows only buttons 1 to 3, so any further ones are dropped.
          if (ev.xbutton.button > 3) break;
          e.kind = ev.type == ButtonPress ? InputEvent::kButtonDown : InputEvent::kButtonUp;
          e.x = ev.xbutton.x;
          e.y = ev.xbutton.y;
          e.button = static_cast<int>(ev.xbutton.button);
          out.push_back(e);
          break;
        case KeyPress:
        case KeyRelease: {
          // Index 0 is the keysym without Shift, so Shift+1 still gives '1' instead of the shifted
          // character. Shift itself arrives as a key event of its own.
          KeySym k = XLookupKeysym(&ev.xkey, 0);
          UINT vk = VirtualKeyOf(k);
          if (!vk) break;
          e.kind = ev.type == KeyPress ? InputEvent::kKeyDown : InputEvent::kKeyUp;
          e.virtualKey = vk;
          out.push_back(e);
          break;
        }
        case FocusIn:
        case FocusOut:
          // Only the focus given to or taken from the window itself counts: not a grab's (a
          // window manager's move, another client's menu), nor the pointer's while the focus
          // follows it over the root window.
          if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab || ev.xfocus.detail == NotifyInferior ||
              ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
              ev.xfocus.detail == NotifyDetailNone)
            break;
          // These become the program's activation and deactivation.
          e.kind = ev.type == FocusIn ? InputEvent::kFocusIn : InputEvent::kFocusOut;
          out.push_back(e);
          break;
        case Expose:
          e.kind = InputEvent::kExpose;
          e.x = ev.xexpose.x;
          e.y = ev.xexpose.y;
          e.width = ev.xexpose.width;
          e.height = ev.xexpose.height;
          out.push_back(e);
          break;
        case ConfigureNotify:
          // ConfigureNotify also reports moves, so only a changed size is passed on. Resize()
          // stores its size before asking the server, so a reply with just that size raises no
          // second event.
          if (ev.xconfigure.width != width_ || ev.xconfigure.height != height_) {
            width_ = ev.xconfigure.width;
            height_ = ev.xconfigure.height;
            e.kind = InputEvent::kResize;
            e.x = width_;
            e.y = height_;
            out.push_back(e);
          }
          break;
        case ClientMessage:
          // Other client messages can arrive too; only the one carrying the delete atom is a close
          // request.
          if (static_cast<Atom>(ev.xclient.data.l[0]) == deleteAtom_) {
            e.kind = InputEvent::kClose;
            out.push_back(e);
          }
          break;
        default: break;
      }
    }
  }

  // Copies one area of the desktop image to the same place in the window. The pixels are 32 bits
  // each with 24 in use, and the rows are stride bytes apart.
  void Present(const uint32_t* pixels, int width, int height, int stride, const RECT& area) override {
    if (!ok_) return;
    // This only wraps the caller's pixels in a header; nothing is copied until XPutImage.
    XImage* image = XCreateImage(x_, visual_, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, stride);
    if (!image) return;
    // The source and target corners are the same, because the image covers the whole desktop and
    // the window shows it unscaled.
    XPutImage(x_, window_, gc_, image, area.left, area.top, area.left, area.top,
              static_cast<unsigned>(area.right - area.left), static_cast<unsigned>(area.bottom - area.top));
    image->data = nullptr;  // the desktop image is not ours to free
    XDestroyImage(image);
    XFlush(x_);
  }

  void Resize(int width, int height) override {
    if (width == width_ && height == height_) return;
    // Recorded before the request goes out, so that ReadInput does not take the server's
    // confirmation for a resize by the user.
    width_ = width;
    height_ = height;
    XResizeWindow(x_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(x_);
  }

  void SetPointerShape(PointerShape shape) override {
    unsigned glyph = XC_left_ptr;
    switch (shape) {
      case PointerShape::kWait: glyph = XC_watch; break;
      case PointerShape::kIBeam: glyph = XC_xterm; break;
      // kCustom lands here when SetPointerImage could not build its cursor; the crosshair stands
      // in for it.
      case PointerShape::kCross: case PointerShape::kCustom: glyph = XC_crosshair; break;
      case PointerShape::kHand: glyph = XC_hand2; break;
      case PointerShape::kNo: glyph = XC_X_cursor; break;
      case PointerShape::kSizeAll: glyph = XC_fleur; break;
      default: break;
    }
    // Looking up a new glyph inserts 0, which marks a cursor still to be made. Each glyph is
    // created once and reused until the destructor frees it.
    Cursor& cursor = fontCursors_[glyph];
    if (!cursor) cursor = XCreateFontCursor(x_, glyph);
    Show(cursor, shape, "");
  }

  // Built once per image from its pixels and hot spot (1 black, 2 white, 0 transparent), then
  // kept until the display closes.
  void SetPointerImage(const CursorImage& image) override {
    // The name alone is the key, so two different images must not share one: the second would show
    // the first one's cursor.
    Cursor& cursor = imageCursors_[image.name];
    if (!cursor) cursor = BuildCursor(image);
    if (!cursor) {
      SetPointerShape(PointerShape::kCustom);
      return;
    }
    Show(cursor, PointerShape::kCustom, image.name);
  }

  PointerShape ShownShape() const override { return shownShape_; }
  std::string ShownImage() const override { return shownImage_; }

private:
  // The one place where the window's cursor changes, so the recorded shape and name stay in step
  // with it.
  void Show(Cursor cursor, PointerShape shape, const std::string& image) {
    XDefineCursor(x_, window_, cursor);
    XFlush(x_);
    shownShape_ = shape;
    shownImage_ = image;
  }

  // Turns the image into two one-bit bitmaps, as X cursors require. The mask says which pixels
  // show at all, and the source says which of those take the foreground colour. Returns 0 if the
  // size is not positive or does not match the pixel count.
  Cursor BuildCursor(const CursorImage& image) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0 || image.pixels.size() != static_cast<size_t>(w) * h) return 0;
    // Rounded up to whole bytes: a width of 12 gives (12 + 7) / 8 = 2 bytes per row.
    const int stride = (w + 7) / 8;  // bitmap rows: bytes, least significant bit first
    std::vector<char> source(static_cast<size_t>(stride) * h, 0), mask(source.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        BYTE p = image.pixels[static_cast<size_t>(y) * w + x];
        char bit = static_cast<char>(1 << (x % 8));
        // With a stride of 2, pixel x = 10, y = 1 is in byte 1 * 2 + 10 / 8 = 3, at bit 10 % 8 =
        // 2, so its value is 4.
        size_t at = static_cast<size_t>(y) * stride + x / 8;
        if (p == 1) source[at] |= bit;  // the foreground is black
        // A white pixel is set in the mask only and so takes the background colour. A transparent
        // one is set in neither.
        if (p == 1 || p == 2) mask[at] |= bit;
      }
    Pixmap src = XCreateBitmapFromData(x_, window_, source.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
    Pixmap msk = XCreateBitmapFromData(x_, window_, mask.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    Cursor cursor = XCreatePixmapCursor(x_, src, msk, &black, &white, static_cast<unsigned>(image.hotX),
                                        static_cast<unsigned>(image.hotY));
    // The cursor does not need the bitmaps once it has been created.
    XFreePixmap(x_, src);
    XFreePixmap(x_, msk);
    return cursor;
  }

private:
  ::Display* x_;
  // The last known size, whether set by Resize() or reported by the server.
  int width_, height_;
  Visual* visual_ = nullptr;
  Window window_ = 0;
  GC gc_;
  Atom deleteAtom_;
  std::map<unsigned, Cursor> fontCursors_;
  std::map<std::string, Cursor> imageCursors_;
  PointerShape shownShape_ = PointerShape::kArrow;
  std::string shownImage_;
  bool ok_ = true;
};

}  // namespace

std::unique_ptr<Display> OpenX11Display(const char* name, int width, int height, const std::string& title) {
  ::Display* x = XOpenDisplay(name);
  if (!x) return nullptr;
  // The object takes over the connection here, and its destructor closes it.
  auto d = std::make_unique<X11Display>(x, width, height, title);
  if (!d->ok()) return nullptr;
  return d;
}

}  // namespace win32
