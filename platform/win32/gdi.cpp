// GDI32 over cairo: objects, device contexts, drawing, text, regions and bitmaps.
#include "platform/win32/gdi.h"

#include <cairo-pdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/win32/ws_internal.h"

namespace win32 {

// Implements GDI calls by turning handles into table entries and drawing through cairo. Objects
// (pens, brushes, fonts, bitmaps, regions) and device contexts live in two maps guarded by one
// lock, and a context refers to its objects by handle. State setters change fields of the context
// and mark its clip stale where needed; drawing calls fetch the context through Ready, which first
// brings cairo's clip and matrix up to date. Text goes through a second, separately locked cache
// of measured fonts. Printer contexts draw into a PDF surface and carry a job that moves from
// StartDocA through EndPage to EndDoc or AbortDoc.
enum class ObjKind { kPen, kBrush, kFont, kBitmap, kRegion };

struct GdiObject {
  ObjKind kind;
  // Set for shared objects that live as long as the process; DeleteObject refuses them whatever
  // their selection count.
  bool stock = false;
  // Counts the contexts and saved context states that SelectObject, SaveDC and RestoreDC have
  // recorded as using the object. DeleteObject refuses while it is above zero.
  int selected = 0;
  COLORREF colour = 0;
  int style = 0;  // pen style, or hatch (-1 solid, -2 null brush)
  int width = 1;
  // Fonts.
  double pixelSize = 13;  // em size in device units
  bool bold = false, italic = false, underline = false, mono = false;
  // Bitmaps.
  cairo_surface_t* surface = nullptr;
  // The surface has an alpha channel with clear pixels in it, so StretchBlt must composite it over
  // the target instead of copying it.
  bool transparent = false;
  // Regions.
  cairo_region_t* region = nullptr;
  // The object owns one reference to its surface or region, so it must not be copied; the table
  // holds it by unique_ptr.
  ~GdiObject() {
    if (surface) cairo_surface_destroy(surface);
    if (region) cairo_region_destroy(region);
  }
};

struct PrinterJob {
  // Where cairo writes the PDF. It is the finished product when `printer` is empty, and a
  // temporary spool file otherwise.
  std::string path;
  std::string printer;
  std::string docName;
  // Called by EndPage before the page is emitted; a zero result cancels the whole job.
  ABORTPROC abort = nullptr;
  // True between StartDocA and the end or abort of the document; EndPage and EndDoc refuse to work
  // outside that span.
  bool started = false;
  // Tells EndDoc that a last page holds drawing which no EndPage has emitted yet.
  bool pageDirty = false;
  bool discarded = false;  // aborted: nothing is left of it and nothing more is drawn into it
};

// What SaveDC stores and RestoreDC puts back. `userClip` is a copy owned by the state, so whoever
// drops a state must destroy it or hand it to the context.
struct DCState {
  HGDIOBJ pen, brush, font;
  COLORREF text, bk;
  int bkMode;
  UINT align;
  POINT pos;
  int originX, originY;
  POINT viewport;
  cairo_region_t* userClip;
};

// Three coordinate systems meet here: logical plus origin gives device units, and device times
// scale gives surface units. On a printer with scale 0.24 and origin 0, logical 300 is device 300
// and surface point 72. The context holds its own reference to `surface` and owns both clip
// regions.
struct DeviceContext {
  enum Kind { kWindow, kMemory, kPrinter } kind = kWindow;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  HWND window = nullptr;
  int originX = 0, originY = 0;  // device position of logical (0, 0)
  POINT viewport{0, 0};          // the viewport origin, part of originX/originY
  double scale = 1;              // device units to surface units
  cairo_region_t* baseClip = nullptr;  // surface units; null: the whole surface
  cairo_region_t* userClip = nullptr;  // device units (logical + origin)
  // Covers the matrix as well as the clip: whatever changes the origin, the user clip or the cairo
  // context must set it, or the next drawing call uses the old placement.
  bool clipDirty = true;
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
  HGDIOBJ ownFont = nullptr;  // the printer's default font, made for this context and deleted with it
  COLORREF text = 0, bk = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT align = 0;
  int rop2 = R2_COPYPEN;
  // The current position in logical coordinates, moved by MoveToEx, LineTo and TextOutA under
  // TA_UPDATECP.
  POINT pos{0, 0};
  int width = 0, height = 0;  // device size
  std::unique_ptr<PrinterJob> job;
  std::vector<DCState> saved;
};

namespace {

// Guards both handle tables and the two counters. It is not recursive, so code that holds it must
// not call Obj, Dc, Insert or DeleteObject. The mutex is allocated and never freed, which keeps it
// usable while static objects are destroyed at exit.
std::mutex& GdiLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>>& Objects() {
  static auto* m = new std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>>;
  return *m;
}
std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>>& Contexts() {
  static auto* m = new std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>>;
  return *m;
}
// Handles count upwards and are not reused, so a stale handle finds nothing instead of a newer
// object. They start far above 31, the range FillRect reads as system colour numbers.
uintptr_t nextObject = 0x100000;
uintptr_t nextContext = 0x200000;

HGDIOBJ Insert(std::unique_ptr<GdiObject> o) {
  std::lock_guard<std::mutex> hold(GdiLock());
  uintptr_t h = nextObject;
  nextObject += 4;
  Objects()[h] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(h);
}

// Returns a borrowed pointer, or null for an unknown handle. The lock covers just the lookup; the
// pointer survives a rehash because the map stores unique_ptrs, but it dies with DeleteObject.
GdiObject* Obj(HGDIOBJ h) {
  std::lock_guard<std::mutex> hold(GdiLock());
  auto it = Objects().find(reinterpret_cast<uintptr_t>(h));
  return it == Objects().end() ? nullptr : it->second.get();
}

// Gives the context without touching cairo, which suits queries and setters. Code that draws
// should use Ready, since the matrix and clip may be stale here.
DeviceContext* Dc(HDC h) {
  std::lock_guard<std::mutex> hold(GdiLock());
  auto it = Contexts().find(reinterpret_cast<uintptr_t>(h));
  return it == Contexts().end() ? nullptr : it->second.get();
}

HDC InsertDc(std::unique_ptr<DeviceContext> dc) {
  std::lock_guard<std::mutex> hold(GdiLock());
  uintptr_t h = nextContext;
  nextContext += 4;
  Contexts()[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

// Builds the stock objects once, on first use, and afterwards reads the table without a lock. An
// index outside 0 to 19, or one with no entry, gives null.
HGDIOBJ Stock(int index) {
  static HGDIOBJ table[20] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    auto brush = [](COLORREF c, int style) {
      auto o = std::make_unique<GdiObject>();
      o->kind = ObjKind::kBrush;
      o->colour = c;
      o->style = style;
      o->stock = true;
      return Insert(std::move(o));
    };
    auto pen = [](COLORREF c, int style) {
      auto o = std::make_unique<GdiObject>();
      o->kind = ObjKind::kPen;
      o->colour = c;
      o->style = style;
      o->stock = true;
      return Insert(std::move(o));
    };
    auto font = [](bool mono) {
      auto o = std::make_unique<GdiObject>();
      o->kind = ObjKind::kFont;
      o->pixelSize = 13;
      o->mono = mono;
      o->stock = true;
      return Insert(std::move(o));
    };
    table[WHITE_BRUSH] = brush(RGB(255, 255, 255), -1);
    table[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), -1);
    table[GRAY_BRUSH] = brush(RGB(128, 128, 128), -1);
    table[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), -1);
    table[BLACK_BRUSH] = brush(RGB(0, 0, 0), -1);
    table[NULL_BRUSH] = brush(0, -2);
    table[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
    table[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
    table[NULL_PEN] = pen(0, PS_NULL);
    // One font serves several indices, so these calls return the same handle and comparing handles
    // does not tell the indices apart.
    table[OEM_FIXED_FONT] = table[ANSI_FIXED_FONT] = table[SYSTEM_FIXED_FONT] = font(true);
    table[ANSI_VAR_FONT] = table[SYSTEM_FONT] = table[DEVICE_DEFAULT_FONT] = table[DEFAULT_GUI_FONT] = font(false);
  });
  return index >= 0 && index < 20 ? table[index] : nullptr;
}

// A COLORREF holds red in its lowest byte, and cairo wants each channel from 0 to 1, so 255
// becomes 1.0.
void SetColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Rebuilds cairo's clip and matrix from the context's fields, and returns at once when nothing
// changed since the last call. The clip is laid down in surface units under the identity matrix,
// before the logical matrix is set.
void ApplyClip(DeviceContext* dc) {
  if (!dc->clipDirty) return;
  dc->clipDirty = false;
  cairo_t* cr = dc->cr;
  cairo_identity_matrix(cr);
  // cairo_clip can only shrink the current clip, so the old one has to go before a new one is
  // built.
  cairo_reset_clip(cr);
  cairo_region_t* eff = nullptr;
  if (dc->userClip) {
    eff = cairo_region_copy(dc->userClip);
    if (dc->scale != 1) {
      // Printer clips: scale the rectangles to the surface.
      cairo_region_t* scaled = cairo_region_create();
      for (int i = 0; i < cairo_region_num_rectangles(eff); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(eff, i, &r);
        // A device rectangle such as x 300, width 600 becomes x 72, width 144 at scale 0.24. The
        // products are fractional in general, so they go to cairo as doubles and not through an
        // integer region.
        cairo_rectangle_t d{r.x * dc->scale, r.y * dc->scale, r.width * dc->scale, r.height * dc->scale};
        cairo_rectangle(cr, d.x, d.y, d.width, d.height);
      }
      cairo_region_destroy(scaled);
      cairo_region_destroy(eff);
      cairo_clip(cr);
      // The clip is already in force on this path. Leaving `eff` null makes `shape` null below, so
      // no second clip is applied in the wrong units.
      eff = nullptr;
    } else if (dc->baseClip) {
      // Both regions are in the same units when the scale is 1, and the intersection keeps a
      // caller's clip from reaching outside the area the context was given.
      cairo_region_intersect(eff, dc->baseClip);
    }
  }
  // Without a clip of its own the context clips to its base as it stands, uncopied.
  const cairo_region_t* shape = dc->userClip ? eff : dc->baseClip;
  if (shape) {
    int n = cairo_region_num_rectangles(shape);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(shape, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // An empty region has to hide everything, so a rectangle without area becomes the clip and
    // nothing gets through.
    if (n == 0) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  if (eff) cairo_region_destroy(eff);
  // cairo applies the transformation added last to a point first, so a logical point is moved by
  // the origin and then scaled. Swapping the two lines would leave the origin unscaled.
  cairo_scale(cr, dc->scale, dc->scale);
  cairo_translate(cr, dc->originX, dc->originY);
}

// The entry point for drawing calls: looks the context up and applies a pending clip and matrix.
// Null means an unknown handle.
DeviceContext* Ready(HDC h) {
  DeviceContext* dc = Dc(h);
  if (!dc) return nullptr;
  ApplyClip(dc);
  return dc;
}

// Selects the face and size into the cairo context under its present matrix, falling back to the
// default font when the context's handle is no longer known.
void SetupFont(DeviceContext* dc) {
  GdiObject* f = Obj(dc->font);
  if (!f) f = Obj(Stock(DEFAULT_GUI_FONT));
  cairo_select_font_face(dc->cr, f->mono ? "DejaVu Sans Mono" : "DejaVu Sans",
                         f->italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                         f->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(dc->cr, f->pixelSize);
}

// ---- Measured fonts ----
//
// Controls measure the same strings in the same fonts on every paint. A font as one kind of
// context measures it (its surface's kind and font options, the transformation it measures
// under) is kept with its cairo scaled font, its extents, the width of the sample string of
// the average character width, and the glyphs and width of every string measured in it.
// Everything here is what cairo answered the first time, so that a cached answer is the
// answer cairo would give again.

struct TextRun {
  // Kept unrounded; callers round it to whole units themselves.
  double advance = 0;
  double inkLeft = 0, inkTop = 0, inkWidth = 0, inkHeight = 0;  // from the origin on the baseline
  std::vector<cairo_glyph_t> glyphs;  // from the origin (0, 0)
  bool glyphsValid = false;           // text cairo could map to glyphs
};

struct MeasuredFont {
  cairo_scaled_font_t* font = nullptr;
  cairo_font_extents_t extents{};
  std::unordered_map<std::string, TextRun> runs;
  ~MeasuredFont() {
    if (font) cairo_scaled_font_destroy(font);
  }
};

// Strings kept per font before the font's table starts afresh.
constexpr size_t kRunsPerFont = 4096;
// GetTextMetricsA divides the width of this string by 52, its number of letters, so the two must
// change together.
constexpr const char* kAverageWidthSample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Holds what can alter a measurement. The matrix's translation is left out because it moves text
// without changing its size, and underlining is left out because TextOutA draws it as a rectangle.
struct FontCacheKey {
  int surfaceType;
  unsigned long options;
  double xx, yx, xy, yy;
  double size;
  bool mono, italic, bold;
  // Compares field by field in one fixed order. A field added to the key must go into both lists,
  // or fonts that differ in it would share one entry.
  bool operator<(const FontCacheKey& o) const {
    return std::tie(surfaceType, options, xx, yx, xy, yy, size, mono, italic, bold) <
           std::tie(o.surfaceType, o.options, o.xx, o.yx, o.xy, o.yy, o.size, o.mono, o.italic, o.bold);
  }
};

// Guards the font cache and the runs inside it. FontOf takes GdiLock while this lock is held, so
// the order is this one first; taking it under GdiLock could deadlock. It is not recursive, so
// TextWidth and TextOutA must not be called while holding it.
std::mutex& FontCacheLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<FontCacheKey, std::unique_ptr<MeasuredFont>>& FontCache() {
  static auto* m = new std::map<FontCacheKey, std::unique_ptr<MeasuredFont>>;
  return *m;
}

// Resolves the font the same way as SetupFont, so the cache key describes the font that is really
// selected into cairo.
GdiObject* FontOf(DeviceContext* dc) {
  GdiObject* f = Obj(dc->font);
  return f ? f : Obj(Stock(DEFAULT_GUI_FONT));
}

// The context's font as measured under `ctm`. REQUIRES: FontCacheLock held.
MeasuredFont& MeasureFont(DeviceContext* dc, const cairo_matrix_t& ctm) {
  GdiObject* f = FontOf(dc);
  cairo_font_options_t* options = cairo_font_options_create();
  // The font options set on the cairo context are the same for all contexts made here, so those of
  // the surface are enough for the key.
  cairo_surface_get_font_options(dc->surface, options);
  FontCacheKey key{static_cast<int>(cairo_surface_get_type(dc->surface)),
                   cairo_font_options_hash(options),
                   ctm.xx,
                   ctm.yx,
                   ctm.xy,
                   ctm.yy,
                   f->pixelSize,
                   f->mono,
                   f->italic,
                   f->bold};
  cairo_font_options_destroy(options);
  auto& cache = FontCache();
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  auto measured = std::make_unique<MeasuredFont>();
  // Measuring changes the matrix and the selected font; the save and restore pair keeps both
  // changes away from the drawing state.
  cairo_save(dc->cr);
  cairo_set_matrix(dc->cr, &ctm);
  SetupFont(dc);
  // cairo owns the font it returns here, so the extra reference is what keeps it alive after the
  // restore and after the context is deleted.
  measured->font = cairo_scaled_font_reference(cairo_get_scaled_font(dc->cr));
  cairo_font_extents(dc->cr, &measured->extents);
  cairo_restore(dc->cr);
  // The map holds pointers, so the returned reference stays valid when further fonts are added.
  return *cache.emplace(key, std::move(measured)).first->second;
}

// `text` in the measured font: its advance (as cairo_text_extents gives it) and its glyphs.
// REQUIRES: FontCacheLock held.
const TextRun& MeasureText(MeasuredFont& m, const std::string& text) {
  auto it = m.runs.find(text);
  if (it != m.runs.end()) return it->second;
  // Emptying the table frees the runs handed out earlier for this font. A caller must finish with
  // one run, or copy it, before measuring another string or releasing the lock.
  if (m.runs.size() >= kRunsPerFont) m.runs.clear();
  TextRun run;
  cairo_text_extents_t te{};
  cairo_scaled_font_text_extents(m.font, text.c_str(), &te);
  run.advance = te.x_advance;
  run.inkLeft = te.x_bearing;
  run.inkTop = te.y_bearing;
  run.inkWidth = te.width;
  run.inkHeight = te.height;
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  // With a null array passed in, cairo allocates the glyphs itself, so they are copied into the
  // run and then released with cairo_glyph_free. If the conversion fails, the run keeps its
  // extents and TextOutA draws the string directly.
  if (cairo_scaled_font_text_to_glyphs(m.font, 0, 0, text.c_str(), static_cast<int>(text.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
    run.glyphs.assign(glyphs, glyphs + count);
    run.glyphsValid = true;
  }
  cairo_glyph_free(glyphs);
  return m.runs.emplace(text, std::move(run)).first->second;
}

cairo_matrix_t ScaleMatrix(double scale) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, scale, scale);
  return m;
}

// Whether every pixel that TextOutA (left/top aligned) would touch for each line at its place
// lies inside `box`, on a screen context (an image surface under no scaling, where the cached
// extents are the drawn ones). The ink is widened by a pixel for the edges of antialiased
// glyphs; the line's own box covers an opaque background and an underline.
bool TextInside(DeviceContext* dc, const std::vector<std::string>& lines, const std::vector<POINT>& at,
                const RECT& box) {
  // A false result just means that the caller sets up a clip, so it is the answer to give whenever
  // the cached extents might differ from what is drawn.
  if (dc->scale != 1 || cairo_surface_get_type(dc->surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  GdiObject* f = FontOf(dc);
  std::lock_guard<std::mutex> hold(FontCacheLock());
  MeasuredFont& m = MeasureFont(dc, ScaleMatrix(1));
  double ascent = std::ceil(m.extents.ascent), height = ascent + std::ceil(m.extents.descent);
  // The underline starts one pixel below the ascent and is at least one pixel thick. For a 28
  // pixel font it is 2 thick, so the box must reach ascent + 3. This has to match the rectangle
  // drawn in TextOutA.
  if (f->underline) height = std::max(height, ascent + 1 + std::max(1.0, f->pixelSize / 14));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string shown = lines[i];
    // Drops the same characters as TextOutA, so the string measured here is the one that is drawn.
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }),
                shown.end());
    const TextRun& run = MeasureText(m, shown);
    if (!run.glyphsValid) return false;
    double left = at[i].x, top = at[i].y, baseline = top + ascent;
    // Ink may start before the origin: with left 10 and inkLeft -1 the text is taken to begin at
    // 8, one pixel of it being the margin for antialiasing.
    double l = std::min(left, left + run.inkLeft - 1), r = std::max(left + std::round(run.advance),
                                                                    left + run.inkLeft + run.inkWidth + 1);
    double t = std::min(top, baseline + run.inkTop - 1), b = std::max(top + height, baseline + run.inkTop + run.inkHeight + 1);
    // The right and bottom edges of a RECT are exclusive, so reaching them exactly still counts as
    // inside.
    if (l < box.left || t < box.top || r > box.right || b > box.bottom) return false;
  }
  return true;
}

// Made once and shared; callers must not change or destroy it. Hinted metrics give whole-pixel
// advances on an unscaled image, which TextOutA relies on when it moves cached glyphs.
cairo_font_options_t* FontOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    return o;
  }();
  return options;
}

// Takes its own reference to the surface, so the caller still has to release the one it holds. The
// caller also sets the kind, size and origin and passes the result to InsertDc.
std::unique_ptr<DeviceContext> NewContext(cairo_surface_t* surface) {
  auto dc = std::make_unique<DeviceContext>();
  dc->surface = surface;
  cairo_surface_reference(surface);
  dc->cr = cairo_create(surface);
  // Without antialiasing, rectangles and lines cover whole pixels as GDI's do; text turns it on
  // for itself.
  cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(dc->cr, FontOptions());
  dc->pen = Stock(BLACK_PEN);
  dc->brush = Stock(WHITE_BRUSH);
  dc->font = Stock(DEFAULT_GUI_FONT);
  return dc;
}

// Fills pixel rectangle [l, r) x [t, b) in device units with the brush.
void FillWithBrush(DeviceContext* dc, double l, double t, double r, double b, GdiObject* brush) {
  // A null brush, an unknown one and an empty rectangle draw nothing, so callers need no checks of
  // their own.
  if (!brush || brush->style == -2 || r <= l || b <= t) return;
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_rectangle(cr, l, t, r - l, b - t);
  if (brush->style < 0) {
    SetColour(cr, brush->colour);
    cairo_fill(cr);
  } else {
    // The hatch lines below start and end outside the rectangle, and this clip cuts them to it.
    // The restore at the end removes it again.
    cairo_clip(cr);
    if (dc->bkMode == OPAQUE) {
      SetColour(cr, dc->bk);
      cairo_paint(cr);
    }
    SetColour(cr, brush->colour);
    cairo_set_line_width(cr, 1);
    // Hatches repeat every 8 pixels, anchored at the device origin as GDI brushes are.
    double ox = -dc->originX, oy = -dc->originY;
    // Finds the pattern cell containing the corner. With originX 30 and l 5, ox is -30 and 35 / 8
    // rounds down to 4, so x0 is 2, which is device column 32, a multiple of 8.
    double x0 = std::floor((l - ox) / 8) * 8 + ox, y0 = std::floor((t - oy) / 8) * 8 + oy;
    int h = brush->style;
    // Width plus height is as far as a 45 degree line needs to run to leave the rectangle,
    // whichever side it enters from.
    double span = (r - x0) + (b - y0);
    // The half pixel puts a line one unit wide in the middle of a pixel row, so it fills that row
    // and no other.
    if (h == HS_HORIZONTAL || h == HS_CROSS)
      for (double y = y0; y < b; y += 8) cairo_move_to(cr, l, y + 0.5), cairo_line_to(cr, r, y + 0.5);
    if (h == HS_VERTICAL || h == HS_CROSS)
      for (double x = x0; x < r; x += 8) cairo_move_to(cr, x + 0.5, t), cairo_line_to(cr, x + 0.5, b);
    // These lines run down to the right, so some that cross the rectangle start to the left of it;
    // hence the negative starting offsets.
    if (h == HS_FDIAGONAL || h == HS_DIAGCROSS)
      for (double d = -span; d < span; d += 8)
        cairo_move_to(cr, x0 + d, y0), cairo_line_to(cr, x0 + d + span, y0 + span);
    // These lines run down to the left, so the starting points have to continue past the right
    // edge to reach the lower right corner.
    if (h == HS_BDIAGONAL || h == HS_DIAGCROSS)
      for (double d = -span; d < 2 * span; d += 8)
        cairo_move_to(cr, x0 + d, y0), cairo_line_to(cr, x0 + d - span, y0 + span);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Loads colour, width, dash and cap into cairo and returns false when there is nothing to stroke.
// On false the cairo state is unchanged, so the caller must skip its stroke.
bool UsePen(DeviceContext* dc) {
  GdiObject* pen = Obj(dc->pen);
  if (!pen || pen->style == PS_NULL) return false;
  cairo_t* cr = dc->cr;
  SetColour(cr, pen->colour);
  cairo_set_line_width(cr, std::max(1, pen->width));
  static const double dash[] = {6, 2}, dot[] = {1, 1}, dashdot[] = {6, 2, 1, 2};
  switch (pen->style) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashdot, 4, 0); break;
    // The dash pattern stays in the cairo context between calls, so a solid pen has to clear what
    // a dashed one left. Styles without a case above are drawn solid too.
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  return true;
}

// Centres odd widths on pixel centres and even ones on pixel edges. A width of 1 at y 10 is
// stroked around 10.5 and covers row 10; a width of 2 is stroked around 10 and covers rows 9 and
// 10.
double PenOffset(DeviceContext* dc) {
  GdiObject* pen = Obj(dc->pen);
  int w = pen ? std::max(1, pen->width) : 1;
  return (w % 2) ? 0.5 : 0.0;
}

// Writes one 32-bit pixel straight into image memory, with alpha in the top byte and then red,
// green and blue. There is no bounds check, so x and y must lie in the image, and the caller has
// to mark the surface dirty when it has finished.
void SetPixelRaw(cairo_surface_t* s, int x, int y, uint32_t v) {
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::memcpy(data + static_cast<size_t>(y) * stride + x * 4, &v, 4);
}

}  // namespace

// Takes ownership of `clip`, which DeleteDC destroys, but adds its own reference to `surface`. The
// surface must be an image surface, since its size is read as one.
HDC CreateWindowDC(cairo_surface_t* surface, int originX, int originY, cairo_region_t* clip, HWND window) {
  auto dc = NewContext(surface);
  dc->kind = DeviceContext::kWindow;
  dc->window = window;
  dc->originX = originX;
  dc->originY = originY;
  dc->baseClip = clip;
  dc->width = cairo_image_surface_get_width(surface);
  dc->height = cairo_image_surface_get_height(surface);
  if (auto* s = Ws()) {
    // A live window with a font of its own starts its context with that font instead of the
    // default one.
    Window* w = s->FindLive(window);
    if (w && w->font) dc->font = w->font;
  }
  return InsertDc(std::move(dc));
}

HFONT DefaultFont() { return Stock(DEFAULT_GUI_FONT); }

// A fixed palette; an index it does not know gives the same light grey as a button face.
COLORREF SysColor(int index) {
  switch (index) {
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: case COLOR_WINDOWTEXT: case COLOR_BTNTEXT: case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: case COLOR_HIGHLIGHTTEXT: case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_ACTIVEBORDER: case COLOR_INACTIVEBORDER: case COLOR_BTNFACE: case COLOR_SCROLLBAR:
    case COLOR_3DLIGHT: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_BTNSHADOW: case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return RGB(192, 192, 192);
  }
}

// Draws one or two nested frames inside the rectangle, with the light coming from the top left.
// Swapping the two colours turns a raised edge into a sunken one.
void DrawBevel(HDC hdc, const RECT& r, bool raised, bool thick) {
  DeviceContext* dc = Ready(hdc);
  if (!dc) return;
  COLORREF light = SysColor(COLOR_BTNHIGHLIGHT), dark = SysColor(COLOR_BTNSHADOW);
  COLORREF tl = raised ? light : dark, br = raised ? dark : light;
  cairo_t* cr = dc->cr;
  // Fills the box between two corners, the second one excluded, so a line is simply a rectangle
  // one pixel thick.
  auto line = [&](COLORREF c, double x0, double y0, double x1, double y1) {
    SetColour(cr, c);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
  };
  int n = thick ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    line(tl, r.left + i, r.top + i, r.right - i, r.top + i + 1);
    line(tl, r.left + i, r.top + i, r.left + i + 1, r.bottom - i);
    // The bottom and right strips come after the top and left ones, so the two shared corners take
    // the shadow colour. On a thick raised edge the outer ring is the darkest and the inner ring
    // uses the normal shadow.
    line(i == 0 && thick && raised ? SysColor(COLOR_3DDKSHADOW) : br, r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i);
    line(i == 0 && thick && raised ? SysColor(COLOR_3DDKSHADOW) : br, r.right - i - 1, r.top + i, r.right - i, r.bottom - i);
  }
}

// The region stays owned by its object, so callers must not destroy it. Null stands for an unknown
// handle or an object of another kind.
cairo_region_t* RegionOf(HRGN region) {
  GdiObject* o = Obj(region);
  return o && o->kind == ObjKind::kRegion ? o->region : nullptr;
}

// Returns 0 when the measurement fails, because the size starts at zero.
int TextWidth(HDC hdc, const std::string& text) {
  SIZE sz{0, 0};
  GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

}  // namespace win32

using win32::DeviceContext;
using win32::GdiObject;
using win32::ObjKind;

// ---- Objects ----
HPEN CreatePen(int style, int width, COLORREF colour) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kPen;
  o->style = style;
  // Zero and negative widths become one pixel.
  o->width = std::max(1, width);
  // The top byte of a COLORREF is not part of the colour and is dropped, so stored colours compare
  // equal when their channels do.
  o->colour = colour & 0xFFFFFF;
  return win32::Insert(std::move(o));
}
HBRUSH CreateSolidBrush(COLORREF colour) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kBrush;
  o->style = -1;
  o->colour = colour & 0xFFFFFF;
  return win32::Insert(std::move(o));
}
HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  // The range check also keeps hatch styles at zero or above, apart from -1 for solid and -2 for
  // the null brush.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kBrush;
  o->style = hatch;
  o->colour = colour & 0xFFFFFF;
  return win32::Insert(std::move(o));
}
// The height sets the em size: -16 gives 16 pixels, 16 gives 16 / 1.164 or about 13.7, and 0 gives
// 13. The face name serves only to choose between the proportional and the monospaced family.
HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD,
                  DWORD, DWORD, DWORD, DWORD, DWORD pitch, LPCSTR face) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kFont;
  // A positive height is the cell height; DejaVu Sans's cell is about 1.16 em.
  o->pixelSize = height < 0 ? -height : height > 0 ? height / 1.164 : 13;
  o->bold = weight >= 600;
  o->italic = italic != 0;
  o->underline = underline != 0;
  std::string f = face ? win32::Lower(face) : "";
  // The low two bits of the pitch argument hold the pitch and the rest the family, so they are
  // masked out first. A matching piece of the lower-cased name is enough without them.
  o->mono = (pitch & 3) == FIXED_PITCH || f.find("courier") != std::string::npos ||
            f.find("mono") != std::string::npos || f.find("fixed") != std::string::npos;
  return win32::Insert(std::move(o));
}
HGDIOBJ GetStockObject(int index) { return win32::Stock(index); }

// Swaps the object into the slot for its kind and returns the handle it replaced, which callers
// keep in order to restore it. An unknown context or object changes nothing and gives null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = win32::Dc(hdc);
  GdiObject* o = win32::Obj(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case ObjKind::kPen: slot = &dc->pen; break;
    case ObjKind::kBrush: slot = &dc->brush; break;
    case ObjKind::kFont: slot = &dc->font; break;
    case ObjKind::kBitmap: {
      // Window and printer contexts are tied to the surface they were made with, so a bitmap is
      // refused there.
      if (dc->kind != DeviceContext::kMemory) return nullptr;
      slot = &dc->bitmap;
      HGDIOBJ old = dc->bitmap;
      // A cairo context is bound to one surface for life, so a new bitmap needs a new one. The
      // bitmap object has its own reference, so selecting the same bitmap again does not free its
      // surface at this point.
      cairo_destroy(dc->cr);
      cairo_surface_destroy(dc->surface);
      dc->surface = o->surface;
      cairo_surface_reference(o->surface);
      dc->cr = cairo_create(o->surface);
      cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_NONE);
      cairo_set_font_options(dc->cr, win32::FontOptions());
      dc->width = cairo_image_surface_get_width(o->surface);
      dc->height = cairo_image_surface_get_height(o->surface);
      // The new cairo context starts with no clip and an identity matrix, so both must be applied
      // again.
      dc->clipDirty = true;
      if (GdiObject* prev = win32::Obj(old)) --prev->selected;
      ++o->selected;
      dc->bitmap = object;
      // The first selection has no previous bitmap to return. It returns the new handle, so that
      // null keeps meaning failure.
      return old ? old : object;
    }
    case ObjKind::kRegion:
      // For a region the result is a complexity code and not a handle. The context copies the
      // region, so no selection is counted.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, object)));
  }
  HGDIOBJ old = *slot;
  // The old object is released before the new one is counted, so selecting the same object again
  // leaves its count as it was.
  if (GdiObject* prev = win32::Obj(old)) --prev->selected;
  ++o->selected;
  *slot = object;
  return old;
}

// Looks up, checks and erases under one hold of the lock. Erasing runs the destructor, which drops
// the object's surface or region.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> hold(win32::GdiLock());
  auto it = win32::Objects().find(reinterpret_cast<uintptr_t>(object));
  if (it == win32::Objects().end() || it->second->stock) return FALSE;
  if (it->second->selected > 0) return FALSE;
  win32::Objects().erase(it);
  return TRUE;
}

// ---- Contexts ----
HDC CreateCompatibleDC(HDC) {
  // Gives cairo something to draw on until SelectObject brings in a bitmap.
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  auto dc = win32::NewContext(one);
  cairo_surface_destroy(one);
  dc->kind = DeviceContext::kMemory;
  dc->width = dc->height = 1;
  return win32::InsertDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  std::unique_ptr<DeviceContext> dc;
  {
    std::lock_guard<std::mutex> hold(win32::GdiLock());
    auto it = win32::Contexts().find(reinterpret_cast<uintptr_t>(hdc));
    if (it == win32::Contexts().end()) return FALSE;
    // The context leaves the table under the lock and is torn down after it is released. The
    // cleanup calls Obj and DeleteObject, which take the same lock.
    dc = std::move(it->second);
    win32::Contexts().erase(it);
  }
  for (HGDIOBJ h : {dc->pen, dc->brush, dc->font, dc->bitmap})
    if (GdiObject* o = win32::Obj(h)) --o->selected;
  // This has to follow the loop above: the font may still be selected, and DeleteObject refuses it
  // until its count is back to zero.
  if (dc->ownFont) DeleteObject(dc->ownFont);
  cairo_destroy(dc->cr);
  // Finishing writes out and closes the PDF even if something else still holds a reference to the
  // surface.
  if (dc->kind == DeviceContext::kPrinter) cairo_surface_finish(dc->surface);
  cairo_surface_destroy(dc->surface);
  if (dc->baseClip) cairo_region_destroy(dc->baseClip);
  if (dc->userClip) cairo_region_destroy(dc->userClip);
  for (auto& st : dc->saved)
    if (st.userClip) cairo_region_destroy(st.userClip);
  // A spool file has served its purpose once the context goes. A job without a printer name wrote
  // a file the caller asked for, which stays; a discarded job has already removed its file.
  if (dc->job && !dc->job->printer.empty() && !dc->job->discarded) unlink(dc->job->path.c_str());
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return 0;
  bool printer = dc->kind == DeviceContext::kPrinter;
  int dpi = printer ? 300 : 96;
  switch (index) {
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: case PHYSICALWIDTH: return dc->width;
    case VERTRES: case PHYSICALHEIGHT: return dc->height;
    // Pixels to millimetres in integers, with 25.4 mm per inch scaled by ten: 2480 * 254 / 3000
    // gives 209 for the printer page, rounded down.
    case HORZSIZE: return dc->width * 254 / (dpi * 10);
    case VERTSIZE: return dc->height * 254 / (dpi * 10);
    case LOGPIXELSX: case LOGPIXELSY: return dpi;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    // The GDI answer for a device with more than 8 bits per pixel.
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT;
    default: return 0;
  }
}

// Pushes a copy of the state and returns the new depth, so the first save gives 1 and 0 can mean
// failure.
int SaveDC(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(win32::DCState{dc->pen, dc->brush, dc->font, dc->text, dc->bk, dc->bkMode, dc->align,
                                     dc->pos, dc->originX, dc->originY, dc->viewport,
                                     dc->userClip ? cairo_region_copy(dc->userClip) : nullptr});
  // The saved state counts as a user of these objects, so they cannot be deleted before RestoreDC
  // needs them.
  for (HGDIOBJ h : {dc->pen, dc->brush, dc->font})
    if (GdiObject* o = win32::Obj(h)) ++o->selected;
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative number counts back from the newest state: at depth 3, -1 means state 3 and -3 means
  // state 1. A positive number is the depth that SaveDC returned.
  int target = saved < 0 ? n + saved + 1 : saved;
  if (target < 1 || target > n) return FALSE;
  // States above the wanted one are dropped unused, so their selection counts and clip copies are
  // released here.
  while (static_cast<int>(dc->saved.size()) > target) {
    auto& st = dc->saved.back();
    for (HGDIOBJ h : {st.pen, st.brush, st.font})
      if (GdiObject* o = win32::Obj(h)) --o->selected;
    if (st.userClip) cairo_region_destroy(st.userClip);
    dc->saved.pop_back();
  }
  // The copy takes over the clip pointer and the selection counts of the popped state. That is why
  // only the context's current objects are released below and the restored ones are not counted
  // again.
  win32::DCState st = dc->saved.back();
  dc->saved.pop_back();
  for (HGDIOBJ h : {dc->pen, dc->brush, dc->font})
    if (GdiObject* o = win32::Obj(h)) --o->selected;
  dc->pen = st.pen;
  dc->brush = st.brush;
  dc->font = st.font;
  dc->text = st.text;
  dc->bk = st.bk;
  dc->bkMode = st.bkMode;
  dc->align = st.align;
  dc->pos = st.pos;
  dc->originX = st.originX;
  dc->originY = st.originY;
  dc->viewport = st.viewport;
  if (dc->userClip) cairo_region_destroy(dc->userClip);
  dc->userClip = st.userClip;
  // The origin and the clip may both have changed, and cairo still has the old ones.
  dc->clipDirty = true;
  return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return FALSE;
  // The window's own origin stays underneath the viewport origin, which replaces the last one.
  if (previous) *previous = dc->viewport;
  // Takes out the old viewport and puts in the new one. With a window origin of 20 and a viewport
  // of 5 originX is 25; a new viewport of 8 makes it 28.
  dc->originX += x - dc->viewport.x;
  dc->originY += y - dc->viewport.y;
  dc->viewport = POINT{x, y};
  dc->clipDirty = true;
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->text;
  dc->text = c & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  return dc ? dc->text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bk;
  dc->bk = c & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  return dc ? dc->bk : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = win32::Dc(hdc);
  // An unknown mode is refused with 0 and leaves the old mode in force.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  return dc ? dc->bkMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = win32::Dc(hdc);
  // The error value has all its bits set because 0 is a valid alignment, TA_LEFT with TA_TOP.
  if (!dc) return 0xFFFFFFFFu;
  UINT old = dc->align;
  dc->align = align;
  return old;
}
int SetROP2(HDC hdc, int mode) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return 0;
  int old = dc->rop2;
  dc->rop2 = mode;
  return old;
}

// ---- Drawing ----
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->pos;
  dc->pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc) return FALSE;
  POINT from = dc->pos;
  // The position moves even when the pen draws nothing, so a chain of LineTo calls stays
  // connected.
  dc->pos = POINT{x, y};
  if (!win32::UsePen(dc)) return TRUE;
  cairo_t* cr = dc->cr;
  double o = win32::PenOffset(dc);
  // UsePen sets square caps, which would paint past the end point; butt caps leave that pixel out,
  // as GDI does.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // From (2, 5) to (6, 5) with a width of 1, the stroke runs along y 5.5 and covers columns 2 to
  // 5. Only the axis across the line is shifted by the pen offset.
  if (from.y == y) {
    // Horizontal and vertical lines cover exactly the pixels GDI covers (end point excluded).
    cairo_move_to(cr, from.x, from.y + o);
    cairo_line_to(cr, x, y + o);
  } else if (from.x == x) {
    cairo_move_to(cr, from.x + o, from.y);
    cairo_line_to(cr, x + o, y);
  } else {
    cairo_move_to(cr, from.x + o, from.y + o);
    cairo_line_to(cr, x + o, y + o);
  }
  // White under the difference operator inverts what is there, so drawing the same line again
  // removes it. Both modes do this, and the pen's colour plays no part.
  if (dc->rop2 == R2_NOT || dc->rop2 == R2_XORPEN) cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE),
      cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
  // The operator persists in the cairo context, and later drawing calls expect the normal one.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  POINT saved;
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return FALSE;
  saved = dc->pos;
  // The segments are drawn through the current position, so it is saved before the first move and
  // put back after the last line.
  MoveToEx(hdc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  dc->pos = saved;
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  GdiObject* pen = win32::Obj(dc->pen);
  int pw = (pen && pen->style != PS_NULL) ? std::max(1, pen->width) : 0;
  // The fill keeps clear of the border by its thickness. With a null pen pw is 0 and the brush
  // covers the whole rectangle.
  win32::FillWithBrush(dc, left + pw, top + pw, right - pw, bottom - pw, win32::Obj(dc->brush));
  if (pw && win32::UsePen(dc)) {
    cairo_t* cr = dc->cr;
    // Moving the path in by half the pen width keeps the stroke inside the rectangle: from 0 to 10
    // with a width of 1, the path runs from 0.5 to 9.5 and covers 0 to 10.
    double h = pw / 2.0;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_rectangle(cr, left + h, top + h, right - left - pw, bottom - top - pw);
    cairo_stroke(cr);
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || right <= left || bottom <= top) return FALSE;
  cairo_t* cr = dc->cr;
  // The circle is built under a temporary scale that turns it into an ellipse. The path survives
  // the restore, while the scale does not, so the pen keeps an even thickness all round.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_translate(cr, (left + right) / 2.0, (top + bottom) / 2.0);
  // Taking one off the size puts the curve on the centres of the outermost pixels: from 0 to 11
  // the centre is 5.5 and the radius 5, so it runs from 0.5 to 10.5.
  cairo_scale(cr, (right - left - 1) / 2.0, (bottom - top - 1) / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  GdiObject* brush = win32::Obj(dc->brush);
  if (brush && brush->style == -1) {
    win32::SetColour(cr, brush->colour);
    cairo_fill_preserve(cr);
  }
  if (win32::UsePen(dc)) cairo_stroke(cr);
  // The fill keeps the path for the pen. With a null pen nothing consumes it, and it would leak
  // into the next shape.
  cairo_new_path(cr);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || !points || count < 2) return FALSE;
  cairo_t* cr = dc->cr;
  // Vertices are placed on pixel centres, so an odd-width outline lies on the pixels named by the
  // points.
  cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(cr);
  GdiObject* brush = win32::Obj(dc->brush);
  if (brush && brush->style == -1) {
    win32::SetColour(cr, brush->colour);
    // The path is kept so the outline can be stroked after the fill and on top of it.
    cairo_fill_preserve(cr);
  }
  if (win32::UsePen(dc)) cairo_stroke(cr);
  cairo_new_path(cr);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = dc->cr;
  switch (rop) {
    // The brush fill sets and restores its own cairo state, so it can return without the common
    // ending below.
    case PATCOPY: win32::FillWithBrush(dc, x, y, x + w, y + h, win32::Obj(dc->brush)); return TRUE;
    case BLACKNESS: cairo_set_source_rgb(cr, 0, 0, 0); break;
    case WHITENESS: cairo_set_source_rgb(cr, 1, 1, 1); break;
    case DSTINVERT:
      // The difference from white is the inverse: a channel of 200 becomes 55, and a second call
      // makes it 200 again.
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      break;
    default: return FALSE;
  }
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  return TRUE;
}

// Painted as a one-unit square, so it obeys the clip and the origin like any other shape. The
// returned colour is the one asked for and is not read back.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc) return CLR_INVALID;
  win32::SetColour(dc->cr, colour);
  cairo_rectangle(dc->cr, x, y, 1, 1);
  cairo_fill(dc->cr);
  return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = win32::Dc(hdc);
  // A PDF surface has no pixel memory to read.
  if (!dc || dc->kind == DeviceContext::kPrinter) return CLR_INVALID;
  int dx = x + dc->originX, dy = y + dc->originY;
  if (dx < 0 || dy < 0 || dx >= cairo_image_surface_get_width(dc->surface) ||
      dy >= cairo_image_surface_get_height(dc->surface))
    return CLR_INVALID;
  // Drawing that cairo still holds back must reach the memory before it is read directly.
  cairo_surface_flush(dc->surface);
  uint32_t v;
  std::memcpy(&v, cairo_image_surface_get_data(dc->surface) +
                      static_cast<size_t>(dy) * cairo_image_surface_get_stride(dc->surface) + dx * 4, 4);
  // The pixel keeps red in its high byte and a COLORREF in its low byte, so a pixel of 0x112233 is
  // returned as 0x332211.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !tm) return FALSE;
  std::memset(tm, 0, sizeof *tm);
  cairo_font_extents_t fe;
  double sampleAdvance;
  {
    std::lock_guard<std::mutex> hold(win32::FontCacheLock());
    win32::MeasuredFont& m = win32::MeasureFont(dc, win32::ScaleMatrix(dc->scale));
    fe = m.extents;
    sampleAdvance = win32::MeasureText(m, win32::kAverageWidthSample).advance;
  }
  GdiObject* f = win32::Obj(dc->font);
  // Ascent and descent are rounded up separately, and TextOutA and GetTextExtentPoint32A do the
  // same. A line height computed any other way could be a pixel off from the drawn background.
  tm->tmAscent = static_cast<LONG>(std::ceil(fe.ascent));
  tm->tmDescent = static_cast<LONG>(std::ceil(fe.descent));
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  // The part of the cell above the em size, never below zero: a height of 16 with a 13 pixel font
  // gives 3.
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - static_cast<LONG>(std::lround(f ? f->pixelSize : 13)));
  tm->tmExternalLeading = std::max<LONG>(0, static_cast<LONG>(std::lround(fe.height)) - tm->tmHeight);
  tm->tmAveCharWidth = static_cast<LONG>(std::lround(sampleAdvance / 52));
  tm->tmMaxCharWidth = static_cast<LONG>(std::ceil(fe.max_x_advance));
  tm->tmWeight = f && f->bold ? FW_BOLD : FW_NORMAL;
  tm->tmItalic = f && f->italic;
  tm->tmUnderlined = f && f->underline;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmPitchAndFamily = f && f->mono ? 0 : 1;  // the bit set means variable pitch
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = GetDeviceCaps(hdc, LOGPIXELSX);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
  // The length decides how much is read, so the text needs no terminator. A null pointer is
  // accepted only with length 0.
  std::string s(text ? text : "", static_cast<size_t>(length));
  // Held to the end of the function, because `run` and `m` are references into the cache.
  std::lock_guard<std::mutex> hold(win32::FontCacheLock());
  win32::MeasuredFont& m = win32::MeasureFont(dc, win32::ScaleMatrix(1));
  const win32::TextRun& run = win32::MeasureText(m, s);
  size->cx = static_cast<LONG>(std::lround(run.advance));
  size->cy = static_cast<LONG>(std::ceil(m.extents.ascent) + std::ceil(m.extents.descent));
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || length < 0 || (!text && length > 0)) return FALSE;
  std::string s(text ? text : "", static_cast<size_t>(length));
  // Control characters have no glyph in GDI's fonts; they take no room here.
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }), s.end());
  // Under TA_UPDATECP the caller's coordinates are ignored in favour of the current position.
  if (dc->align & TA_UPDATECP) x = dc->pos.x, y = dc->pos.y;
  cairo_t* cr = dc->cr;
  cairo_matrix_t ctm;
  // Ready has just set this matrix, so the text is measured under the very scale it is drawn with.
  cairo_get_matrix(cr, &ctm);
  std::unique_lock<std::mutex> measuring(win32::FontCacheLock());
  win32::MeasuredFont& m = win32::MeasureFont(dc, ctm);
  const win32::TextRun& run = win32::MeasureText(m, s);
  cairo_font_extents_t fe = m.extents;
  double ascent = std::ceil(fe.ascent), height = ascent + std::ceil(fe.descent);
  double width = std::round(run.advance);
  double left = x, top = y;
  // TA_CENTER contains the TA_RIGHT bit, so the whole mask is compared first and the single bit
  // after it. With x 100 and a width of 40, centred text starts at 80 and right-aligned text at
  // 60.
  if ((dc->align & TA_CENTER) == TA_CENTER) left = x - width / 2;
  else if (dc->align & TA_RIGHT) left = x - width;
  // The same overlap exists between TA_BASELINE and TA_BOTTOM, so the order of these tests matters
  // too.
  if ((dc->align & TA_BASELINE) == TA_BASELINE) top = y - ascent;
  else if (dc->align & TA_BOTTOM) top = y - height;
  if (dc->bkMode == OPAQUE) {
    win32::SetColour(cr, dc->bk);
    cairo_rectangle(cr, left, top, width, height);
    cairo_fill(cr);
  }
  win32::SetColour(cr, dc->text);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  // On an image under no scaling the glyphs found before are drawn where they go (their
  // advances are whole pixels there, so moving them is exact); a printer gets the text itself.
  bool plain = ctm.xx == 1 && ctm.yy == 1 && ctm.xy == 0 && ctm.yx == 0;
  if (run.glyphsValid && plain && cairo_surface_get_type(dc->surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    // The cached glyphs are relative to (0, 0) and shared, so they are moved in a copy. One buffer
    // per thread spares an allocation per string.
    thread_local std::vector<cairo_glyph_t> placed;
    placed = run.glyphs;
    for (cairo_glyph_t& g : placed) {
      g.x += left;
      g.y += top + ascent;
    }
    cairo_set_scaled_font(cr, m.font);
    // By now the glyphs are copied and cairo has its own hold on the font. After the unlock
    // another thread may clear the runs, so `run` must not be used from here on.
    measuring.unlock();
    cairo_show_glyphs(cr, placed.data(), static_cast<int>(placed.size()));
  } else {
    measuring.unlock();
    win32::SetupFont(dc);
    cairo_move_to(cr, left, top + ascent);
    cairo_show_text(cr, s.c_str());
  }
  GdiObject* f = win32::Obj(dc->font);
  if (f && f->underline) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // One pixel thick for small fonts, and a fourteenth of the em size once that is more: 2 for a
    // 28 pixel font. TextInside allows for the same rectangle.
    cairo_rectangle(cr, left, top + ascent + 1, width, std::max(1.0, f->pixelSize / 14));
    cairo_fill(cr);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (dc->job) dc->job->pageDirty = true;
  if (dc->align & TA_UPDATECP) dc->pos.x = static_cast<LONG>(left + width);
  return TRUE;
}

void win32::DrawTextLine(HDC hdc, int x, int y, const std::string& text, COLORREF colour) {
  // The new text colour stays selected in the context after the call.
  SetTextColor(hdc, colour);
  TextOutA(hdc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// ---- Regions ----
HRGN CreateRectRgn(int l, int t, int r, int b) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kRegion;
  // The corners may come in any order; cairo needs a non-negative width and height.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  cairo_rectangle_int_t rect{l, t, r - l, b - t};
  o->region = cairo_region_create_rectangle(&rect);
  return win32::Insert(std::move(o));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

namespace {
// Classifies by the number of rectangles in the region: none, one or several.
int Complexity(cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  cairo_region_t* d = win32::RegionOf(dest);
  cairo_region_t* ra = win32::RegionOf(a);
  cairo_region_t* rb = win32::RegionOf(b);
  // The second source is not looked at for RGN_COPY, so it may be null there.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result is built in a separate region, so the destination may also be one of the sources.
  cairo_region_t* result = cairo_region_copy(ra);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(result, rb); break;
    case RGN_OR: cairo_region_union(result, rb); break;
    case RGN_XOR: cairo_region_xor(result, rb); break;
    case RGN_DIFF: cairo_region_subtract(result, rb); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(result); return ERROR;
  }
  // Subtracting the region from itself empties it in place. The object keeps the same cairo
  // region, and its handle stays valid.
  cairo_region_subtract(d, d);
  cairo_region_union(d, result);
  cairo_region_destroy(result);
  return Complexity(d);
}
BOOL SetRectRgn(HRGN region, int l, int t, int r, int b) {
  cairo_region_t* d = win32::RegionOf(region);
  if (!d) return FALSE;
  cairo_region_subtract(d, d);
  // Sorts the corners as CreateRectRgn does, so swapped ones give the same rectangle.
  cairo_rectangle_int_t rect{std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)};
  cairo_region_union_rectangle(d, &rect);
  return TRUE;
}
int OffsetRgn(HRGN region, int dx, int dy) {
  cairo_region_t* d = win32::RegionOf(region);
  if (!d) return ERROR;
  cairo_region_translate(d, dx, dy);
  return Complexity(d);
}
BOOL PtInRegion(HRGN region, int x, int y) {
  cairo_region_t* d = win32::RegionOf(region);
  return d && cairo_region_contains_point(d, x, y);
}
BOOL RectInRegion(HRGN region, const RECT* r) {
  cairo_region_t* d = win32::RegionOf(region);
  if (!d || !r) return FALSE;
  cairo_rectangle_int_t rect{r->left, r->top, r->right - r->left, r->bottom - r->top};
  // Partial overlap counts as well as full containment.
  return cairo_region_contains_rectangle(d, &rect) != CAIRO_REGION_OVERLAP_OUT;
}
int GetRgnBox(HRGN region, LPRECT box) {
  cairo_region_t* d = win32::RegionOf(region);
  if (!d || !box) return ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(d, &e);
  *box = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  return Complexity(d);
}
BOOL EqualRgn(HRGN a, HRGN b) {
  cairo_region_t* ra = win32::RegionOf(a);
  cairo_region_t* rb = win32::RegionOf(b);
  // Two invalid handles are not equal; both must name regions.
  return ra && rb && cairo_region_equal(ra, rb);
}
BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  DeviceContext* dc = win32::Ready(hdc);
  cairo_region_t* d = win32::RegionOf(region);
  if (!dc || !d) return FALSE;
  for (int i = 0; i < cairo_region_num_rectangles(d); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(d, i, &r);
    // The region's rectangles do not overlap, so no pixel is painted twice. They are read as
    // logical coordinates.
    win32::FillWithBrush(dc, r.x, r.y, r.x + r.width, r.y + r.height, win32::Obj(brush));
  }
  return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN region) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return ERROR;
  if (dc->userClip) cairo_region_destroy(dc->userClip);
  dc->userClip = nullptr;
  dc->clipDirty = true;
  // A null region removes the caller's clip and leaves the context's base clip in force.
  if (!region) return SIMPLEREGION;
  cairo_region_t* r = win32::RegionOf(region);
  if (!r) return ERROR;
  // The context keeps a copy, so the caller may change or delete its region afterwards.
  dc->userClip = cairo_region_copy(r);
  // Stored in device units, so a later change of the viewport origin does not move the clip.
  cairo_region_translate(dc->userClip, dc->originX, dc->originY);
  return Complexity(dc->userClip);
}

namespace {
// Returns a new region in device units that the caller must destroy or keep. The base clip is in
// surface units, so it is used only where the two agree; otherwise the whole device area is the
// starting point.
cairo_region_t* CurrentClip(DeviceContext* dc) {
  if (dc->userClip) return cairo_region_copy(dc->userClip);
  if (dc->baseClip && dc->scale == 1) return cairo_region_copy(dc->baseClip);
  cairo_rectangle_int_t all{0, 0, dc->width, dc->height};
  return cairo_region_create_rectangle(&all);
}
}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return ERROR;
  cairo_region_t* clip = CurrentClip(dc);
  // A rectangle with its edges swapped counts as empty, and intersecting with it leaves nothing to
  // draw on.
  cairo_rectangle_int_t rect{l + dc->originX, t + dc->originY, std::max(0, r - l), std::max(0, b - t)};
  cairo_region_intersect_rectangle(clip, &rect);
  if (dc->userClip) cairo_region_destroy(dc->userClip);
  // Ownership of the region passes to the context, so it is not destroyed here.
  dc->userClip = clip;
  dc->clipDirty = true;
  return Complexity(clip);
}
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc) return ERROR;
  cairo_region_t* clip = CurrentClip(dc);
  cairo_rectangle_int_t rect{l + dc->originX, t + dc->originY, std::max(0, r - l), std::max(0, b - t)};
  // Starting from the full current clip lets this work before any clip has been selected: the
  // result is that area with a hole in it.
  cairo_region_subtract_rectangle(clip, &rect);
  if (dc->userClip) cairo_region_destroy(dc->userClip);
  dc->userClip = clip;
  dc->clipDirty = true;
  return Complexity(clip);
}
int GetClipBox(HDC hdc, LPRECT box) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !box) return ERROR;
  cairo_region_t* clip = CurrentClip(dc);
  // A region given to SelectClipRgn may reach beyond the base clip, so the two are combined here
  // as ApplyClip does for drawing.
  if (dc->userClip && dc->baseClip && dc->scale == 1) cairo_region_intersect(clip, dc->baseClip);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  *box = RECT{e.x - dc->originX, e.y - dc->originY, e.x - dc->originX + e.width, e.y - dc->originY + e.height};
  int c = Complexity(clip);
  cairo_region_destroy(clip);
  return c;
}

// ---- Bitmaps ----
namespace {
// Takes over the caller's reference to the surface, which is freed with the object.
HBITMAP BitmapOf(cairo_surface_t* s, bool transparent) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::kBitmap;
  o->surface = s;
  o->transparent = transparent;
  return win32::Insert(std::move(o));
}

// Decodes a DIB into a new image surface; null on a malformed header.
cairo_surface_t* DecodeDib(const BITMAPINFOHEADER* h, const void* bits, const BITMAPINFO* info) {
  if (!h || !bits) return nullptr;
  // In 64 bits: the height of INT_MIN has no int magnitude.
  const int64_t height64 = std::llabs(static_cast<int64_t>(h->biHeight));
  int width = h->biWidth;
  int bpp = h->biBitCount;
  // The limit of 16384 on each side keeps the size arithmetic below in range. Only uncompressed
  // data is read.
  if (width <= 0 || height64 <= 0 || width > 16384 || height64 > 16384 || h->biCompression != BI_RGB) return nullptr;
  const int height = static_cast<int>(height64);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  if (h->biClrUsed > 256 || (bpp <= 8 && !info)) return nullptr;
  // A colour count of 0 means the full table for the depth, for example 16 entries at 4 bits.
  // Deeper formats have no table here.
  int colours = bpp <= 8 ? (h->biClrUsed ? static_cast<int>(h->biClrUsed) : (1 << bpp)) : 0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // DIB rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 is 4
  // words or 16 bytes. The buffer must hold this many bytes for each row.
  size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  const BYTE* src = static_cast<const BYTE*>(bits);
  for (int row = 0; row < height; ++row) {
    // A positive height means the rows are stored bottom up, so with 3 rows the first one goes to
    // y 2. A negative height means top down.
    int y = h->biHeight > 0 ? height - 1 - row : row;
    const BYTE* line = src + rowBytes * row;
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      if (bpp <= 8) {
        // Within a byte the leftmost pixel is in the high bits: pixel 0 is the upper half at 4
        // bits and bit 7 at 1 bit.
        int index;
        if (bpp == 8) index = line[x];
        else if (bpp == 4) index = (line[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF;
        else index = (line[x / 8] >> (7 - x % 8)) & 1;
        // An index past the table leaves the pixel black, so nothing beyond the given colours is
        // read.
        if (index < colours) {
          const RGBQUAD& q = info->bmiColors[index];
          v = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
      } else {
        // The bytes are in the order blue, green, red; at 32 bits the fourth is ignored.
        const BYTE* p = line + x * (bpp / 8);
        v = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
      }
      win32::SetPixelRaw(s, x, y, v | 0xFF000000u);
    }
  }
  // cairo must be told that the pixels were written behind its back before it uses the surface.
  cairo_surface_mark_dirty(s);
  return s;
}

// Copies a source rectangle into a destination one, stretching if the sizes differ. The sizes
// divide each other, so the source size must not be zero when it differs from the target's.
void Blit(DeviceContext* dst, int x, int y, int w, int h, cairo_surface_t* src, int sx, int sy, int sw, int sh,
          bool over, DWORD rop) {
  cairo_t* cr = dst->cr;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  // Moving the origin to the destination corner first makes the scale work from that corner, and
  // lets the source offset be given in source pixels.
  cairo_translate(cr, x, y);
  if (sw != w || sh != h) cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  cairo_set_source_surface(cr, src, -sx, -sy);
  // Takes the nearest source pixel, so stretching invents no blended colours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  switch (rop) {
    // The channel maximum, minimum and difference take the place of the bitwise OR, AND and XOR.
    // They agree exactly where one side is 0 or 255, as in black and white masks: 80 against 255
    // gives 255, 80 and 175.
    case SRCPAINT: cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN); break;
    case SRCAND: cairo_set_operator(cr, CAIRO_OPERATOR_DARKEN); break;
    case SRCINVERT: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break;
    default: cairo_set_operator(cr, over ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE); break;
  }
  cairo_paint(cr);
  cairo_restore(cr);
}
}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  return BitmapOf(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), false);
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
  if (!header) return nullptr;
  // Without CBM_INIT the bits are ignored and only the size in the header counts.
  if (!(init & CBM_INIT)) {
    const int64_t height = std::llabs(static_cast<int64_t>(header->biHeight));
    // The height is tested in 64 bits before it is narrowed, since the magnitude of the smallest
    // int does not fit in an int.
    return height > 16384 ? nullptr : CreateCompatibleBitmap(nullptr, header->biWidth, static_cast<int>(height));
  }
  cairo_surface_t* s = DecodeDib(header, bits, info);
  return s ? BitmapOf(s, false) : nullptr;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT, UINT scanLines,
                      const void* bits, const BITMAPINFO* info, UINT) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || !info) return 0;
  cairo_surface_t* s = DecodeDib(&info->bmiHeader, bits, info);
  if (!s) return 0;
  Blit(dc, x, y, static_cast<int>(width), static_cast<int>(height), s, srcX, srcY, static_cast<int>(width),
       static_cast<int>(height), false, SRCCOPY);
  cairo_surface_destroy(s);
  return static_cast<int>(scanLines);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* d = win32::Ready(dst);
  if (!d || w <= 0 || h <= 0) return FALSE;
  // These operations use no source, so they are settled before the source handle is looked at and
  // it may be null.
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT) return PatBlt(dst, x, y, w, h, rop);
  DeviceContext* s = win32::Dc(src);
  if (!s || sw <= 0 || sh <= 0) return FALSE;
  cairo_surface_flush(s->surface);
  GdiObject* bm = win32::Obj(s->bitmap);
  // A memory context reads its bitmap from the bitmap's own corner, while a window context reads
  // from a larger surface and needs its origin added.
  Blit(d, x, y, w, h, s->surface, sx + (s->kind == DeviceContext::kMemory ? 0 : s->originX),
       sy + (s->kind == DeviceContext::kMemory ? 0 : s->originY), sw, sh, bm && bm->transparent, rop);
  if (d->job) d->job->pageDirty = true;
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  // Equal sizes on both sides make StretchBlt skip the scaling.
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT transparent) {
  DeviceContext* s = win32::Dc(src);
  // The pixels are read directly below, so the rectangle must lie wholly inside the source.
  if (!s || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx + sw > s->width || sy + sh > s->height) return FALSE;
  cairo_surface_flush(s->surface);
  // Works on a copy with an alpha channel, where pixels of the key colour become clear; the source
  // keeps its pixels.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
  // Reorders the COLORREF into the red-high layout of the image, so the loop can compare whole
  // pixels.
  uint32_t key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) | GetBValue(transparent);
  const unsigned char* data = cairo_image_surface_get_data(s->surface);
  int stride = cairo_image_surface_get_stride(s->surface);
  for (int yy = 0; yy < sh; ++yy)
    for (int xx = 0; xx < sw; ++xx) {
      uint32_t v;
      std::memcpy(&v, data + static_cast<size_t>(sy + yy) * stride + (sx + xx) * 4, 4);
      // The top byte of an RGB24 pixel has no defined value and would spoil the comparison.
      v &= 0xFFFFFF;
      win32::SetPixelRaw(copy, xx, yy, v == key ? 0 : (v | 0xFF000000u));
    }
  cairo_surface_mark_dirty(copy);
  DeviceContext* d = win32::Ready(dst);
  if (!d) {
    cairo_surface_destroy(copy);
    return FALSE;
  }
  Blit(d, x, y, w, h, copy, 0, 0, sw, sh, true, SRCCOPY);
  cairo_surface_destroy(copy);
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  GdiObject* o = win32::Obj(object);
  if (!o || o->kind != ObjKind::kBitmap) return 0;
  // With no buffer, the call reports the size that one needs to have.
  if (!out) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmWidth = cairo_image_surface_get_width(o->surface);
  bm.bmHeight = cairo_image_surface_get_height(o->surface);
  bm.bmWidthBytes = cairo_image_surface_get_stride(o->surface);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  std::memcpy(out, &bm, sizeof bm);
  return sizeof bm;
}

// Expects one byte per pixel, rows from the top without padding. A negative transparentIndex means
// that no colour is clear, and the bitmap then needs no alpha.
HBITMAP win32::CreateIndexedBitmap(int width, int height, const BYTE* pixels, const RGBQUAD* palette, int colours,
                                   int transparentIndex) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !pixels || colours < 0 ||
      (colours > 0 && !palette))
    return nullptr;
  bool transparent = transparentIndex >= 0;
  cairo_surface_t* s = cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int index = pixels[static_cast<size_t>(y) * width + x];
      uint32_t v = 0xFF000000u;
      // The transparent index is tested before the palette, so it stays clear even if the palette
      // has a colour for it. An index beyond the palette becomes opaque black.
      if (index == transparentIndex) v = 0;
      else if (index < colours)
        v |= (static_cast<uint32_t>(palette[index].rgbRed) << 16) | (palette[index].rgbGreen << 8) | palette[index].rgbBlue;
      SetPixelRaw(s, x, y, v);
    }
  cairo_surface_mark_dirty(s);
  return BitmapOf(s, transparent);
}

// ---- USER32 drawing helpers that work on a context ----
int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || !r) return 0;
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // Win32 lets callers pass a system colour number plus one in place of a brush: 6 means colour 5.
  // Handles from the table start far higher, so the two cannot be confused.
  if (v > 0 && v <= 31) brush = GetSysColorBrush(static_cast<int>(v - 1));
  win32::FillWithBrush(dc, r->left, r->top, r->right, r->bottom, win32::Obj(brush));
  return 1;
}
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  // Four strips one pixel thick, lying inside the rectangle because its right and bottom edges are
  // exclusive.
  RECT t{r->left, r->top, r->right, r->top + 1}, b{r->left, r->bottom - 1, r->right, r->bottom};
  RECT l{r->left, r->top, r->left + 1, r->bottom}, rr{r->right - 1, r->top, r->right, r->bottom};
  return FillRect(hdc, &t, brush) && FillRect(hdc, &b, brush) && FillRect(hdc, &l, brush) && FillRect(hdc, &rr, brush);
}
BOOL InvertRect(HDC hdc, const RECT* r) {
  return r ? PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT) : FALSE;
}
BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  DeviceContext* dc = win32::Ready(hdc);
  if (!dc || !r) return FALSE;
  cairo_t* cr = dc->cr;
  // Every second pixel of the border is gathered into one path and filled in one go. A corner
  // added by both loops is therefore inverted once and not back again, and a second call erases
  // the frame.
  for (int x = r->left; x < r->right; x += 2) {
    cairo_rectangle(cr, x, r->top, 1, 1);
    cairo_rectangle(cr, x, r->bottom - 1, 1, 1);
  }
  for (int y = r->top; y < r->bottom; y += 2) {
    cairo_rectangle(cr, r->left, y, 1, 1);
    cairo_rectangle(cr, r->right - 1, y, 1, 1);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !rect || !text) return 0;
  std::string s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  if (!(format & DT_NOPREFIX)) {
    std::string out;
    // A single ampersand marks the next letter and is dropped, and a double one gives one: "&File"
    // becomes "File" and "A&&B" becomes "A&B". One at the very end disappears.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size()) {
        if (s[i + 1] == '&') out += '&';
        else out += s[i + 1];
        ++i;
      } else if (s[i] != '&') out += s[i];
    }
    s = out;
  }
  TEXTMETRICA tm;
  GetTextMetricsA(hdc, &tm);
  int lineHeight = tm.tmHeight;
  int maxWidth = rect->right - rect->left;
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(s);
  } else {
    size_t start = 0;
    // The comparison includes the end, so an empty text still gives one line and a text ending in
    // a newline gives an empty last one.
    while (start <= s.size()) {
      size_t nl = s.find('\n', start);
      std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (format & DT_WORDBREAK) {
        std::string line;
        size_t p = 0;
        while (p < para.size()) {
          size_t sp = para.find(' ', p);
          // A word keeps its trailing space, so joining words restores the text. Several spaces in
          // a row give words made of one space each.
          std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p + 1);
          std::string trial = line + word;
          std::string trimmed = trial;
          while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
          // The width is measured without trailing spaces, so a space at the edge does not force a
          // break. A word wider than the rectangle is not split: it gets a line to itself.
          if (!line.empty() && win32::TextWidth(hdc, trimmed) > maxWidth) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            line = word;
          } else {
            line = trial;
          }
          p = sp == std::string::npos ? para.size() : sp + 1;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
      } else {
        lines.push_back(para);
      }
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  int total = lineHeight * static_cast<int>(lines.size());
  // Only measures: the rectangle is resized to the text from its top left corner, and nothing is
  // drawn.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& l : lines) widest = std::max(widest, win32::TextWidth(hdc, l));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only. In a rectangle 30 high, a line of 16 starts
    // 7 below the top.
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  // The positions are gathered before drawing, so TextInside can judge the whole block and decide
  // whether a clip is needed.
  std::vector<POINT> at;
  for (auto& l : lines) {
    int w = win32::TextWidth(hdc, l);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (maxWidth - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    at.push_back(POINT{x, y});
    y += lineHeight;
  }
  // Text that lies inside the rectangle, ink and all, is not clipped to it: the clip would
  // change no pixel, and setting it up costs more than the drawing.
  bool clip = !(format & DT_NOCLIP) && !win32::TextInside(dc, lines, at, *rect);
  int saved = clip ? SaveDC(hdc) : 0;
  if (clip) IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
  // The positions are already left and top corners, so the caller's alignment must not shift them
  // again. This also switches TA_UPDATECP off, which would ignore them.
  UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  for (size_t i = 0; i < lines.size(); ++i)
    TextOutA(hdc, at[i].x, at[i].y, lines[i].c_str(), static_cast<int>(lines[i].size()));
  SetTextAlign(hdc, oldAlign);
  if (clip) RestoreDC(hdc, saved);
  return total;
}

DWORD GetSysColor(int index) { return win32::SysColor(index); }
HBRUSH GetSysColorBrush(int index) {
  static std::mutex m;
  static HBRUSH table[32] = {};
  if (index < 0 || index >= 32) return nullptr;
  std::lock_guard<std::mutex> hold(m);
  if (!table[index]) {
    HBRUSH b = CreateSolidBrush(win32::SysColor(index));
    // The brush is shared by all callers through the table, so it is marked as stock to stop one
    // of them from deleting it.
    if (GdiObject* o = win32::Obj(b)) o->stock = true;
    table[index] = b;
  }
  return table[index];
}

// ---- Printing ----
HDC win32::CreatePrinterDC(const char* pdfPath, const char* printer) {
  if (!pdfPath) return nullptr;
  // A4 at 300 dots per inch; the PDF surface counts in points.
  const int width = 2480, height = 3508;
  // The surface comes to 595.2 by 841.92 points, the A4 page at 72 points per inch.
  cairo_surface_t* pdf = cairo_pdf_surface_create(pdfPath, width * 72.0 / 300, height * 72.0 / 300);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pdf);
    return nullptr;
  }
  auto dc = NewContext(pdf);
  cairo_surface_destroy(pdf);
  dc->kind = DeviceContext::kPrinter;
  // One device dot is 0.24 points, so callers can draw in 300 dpi units throughout.
  dc->scale = 72.0 / 300;
  dc->width = width;
  dc->height = height;
  cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_DEFAULT);
  auto font = std::make_unique<GdiObject>();
  font->kind = ObjKind::kFont;
  font->pixelSize = 42;  // 10 points
  font->mono = true;
  dc->font = dc->ownFont = Insert(std::move(font));
  // The font is put in place without SelectObject, so its use is counted by hand. DeleteDC or a
  // later SelectObject takes the count back.
  if (GdiObject* f = Obj(dc->font)) f->selected = 1;
  dc->job = std::make_unique<PrinterJob>();
  dc->job->path = pdfPath;
  // An empty name means that the PDF itself is the result; it decides whether EndDoc spools and
  // DeleteDC removes the file.
  dc->job->printer = printer ? printer : "";
  return InsertDc(std::move(dc));
}

namespace {
// An aborted job leaves nothing behind: the PDF being written (the chosen file, or the spool
// file of a printer) is closed and removed, and nothing is spooled.
void DiscardJob(DeviceContext* dc) {
  dc->job->started = false;
  // A second abort must not remove the path again, as a different file might have that name by
  // then.
  if (dc->job->discarded) return;
  dc->job->discarded = true;
  cairo_surface_finish(dc->surface);
  unlink(dc->job->path.c_str());
}
}  // namespace

int SetAbortProc(HDC hdc, ABORTPROC proc) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  dc->job->abort = proc;
  return 1;
}

int StartDocA(HDC hdc, const DOCINFOA* info) {
  DeviceContext* dc = win32::Dc(hdc);
  // A job is started once at a time, and an aborted one cannot be started again because its
  // surface is closed.
  if (!dc || !dc->job || dc->job->started || dc->job->discarded) return SP_ERROR;
  dc->job->docName = info && info->lpszDocName ? info->lpszDocName : "";
  dc->job->started = true;
  return 1;
}

int StartPage(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  // There is nothing to set up: cairo opens the first page with the surface and the next one after
  // each page shown.
  return dc && dc->job && dc->job->started ? 1 : SP_ERROR;
}

int EndPage(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !dc->job || !dc->job->started) return SP_ERROR;
  // The callback is asked before the page is emitted, so a refusal discards the job with this page
  // still unwritten.
  if (dc->job->abort && !dc->job->abort(hdc, 0)) {
    DiscardJob(dc);
    return SP_APPABORT;
  }
  cairo_show_page(dc->cr);
  dc->job->pageDirty = false;
  return 1;
}

int EndDoc(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !dc->job || !dc->job->started) return SP_ERROR;
  dc->job->started = false;
  // Emits drawing that was not closed by an EndPage, so the last page is not lost.
  if (dc->job->pageDirty) cairo_show_page(dc->cr);
  // The PDF is complete only after this, so it has to come before the file is handed to the
  // spooler.
  cairo_surface_finish(dc->surface);
  if (!dc->job->printer.empty()) {
    if (!win32::SpoolToPrinter(dc->job->printer, dc->job->docName, dc->job->path)) return SP_ERROR;
  }
  return 1;
}

int AbortDoc(HDC hdc) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  DiscardJob(dc);
  return 1;
}

int Escape(HDC hdc, int escape, int inLength, LPCSTR in, LPVOID) {
  DeviceContext* dc = win32::Dc(hdc);
  if (!dc || !dc->job) return 0;
  switch (escape) {
    case STARTDOC: {
      // The length is an upper limit, and the name ends earlier if a terminator comes first.
      std::string name = in && inLength > 0 ? std::string(in, strnlen(in, static_cast<size_t>(inLength))) : "";
      // Points into `name`, which is enough because StartDocA copies the text into the job.
      DOCINFOA info{sizeof(DOCINFOA), name.c_str(), nullptr, nullptr, 0};
      return StartDocA(hdc, &info);
    }
    case NEWFRAME: return EndPage(hdc);
    case ENDDOC: return EndDoc(hdc);
    case ABORTDOC: return AbortDoc(hdc);
    // For this escape the input pointer is the callback itself and not a text.
    case SETABORTPROC: return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(const_cast<char*>(in)));
    default: return 0;
  }
}
