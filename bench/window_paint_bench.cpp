// Painting a full desktop of typical controls: a framed window with statics, buttons, edits
// and a list, repainted whole on each iteration; and, as the anchor timed in the same run,
// cairo alone drawing the same scene into an image surface of the same size (the fills, the
// bevels, the strings, measured where they are centred), as a program that drew its own
// controls with cairo would.
//
// Counter: per_cairo_scene = one repaint over one drawing of the anchor's scene, the two
// taking turns.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/win32/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRows = 20, kButtonsPerRow = 4, kListItems = 48, kListItemHeight = 16;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kFace{192 / 255.0, 192 / 255.0, 192 / 255.0}, kWhite{1, 1, 1}, kBlack{0, 0, 0},
    kShadow{128 / 255.0, 128 / 255.0, 128 / 255.0}, kCaption{0, 0, 128 / 255.0};

void Fill(cairo_t* cr, Rgb c, double x, double y, double w, double h) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Two-pixel raised bevel: eight one-pixel lines.
void Bevel(cairo_t* cr, double x, double y, double w, double h, int thickness) {
  for (int i = 0; i < thickness; ++i) {
    Fill(cr, kWhite, x + i, y + i, w - 2 * i, 1);
    Fill(cr, kWhite, x + i, y + i, 1, h - 2 * i);
    Fill(cr, i == 0 ? kBlack : kShadow, x + i, y + h - i - 1, w - 2 * i, 1);
    Fill(cr, i == 0 ? kBlack : kShadow, x + w - i - 1, y + i, 1, h - 2 * i);
  }
}

// A string in a box, vertically centred and either centred (measured for it) or left aligned,
// as a program that knows its strings fit draws them: no clip, the font set once.
void Text(cairo_t* cr, const cairo_font_extents_t& fe, const std::string& s, double x, double y, double w, double h,
          bool centre) {
  double left = x + 2;
  if (centre) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    left = x + (w - te.x_advance) / 2;
  }
  double top = y + (h - (fe.ascent + fe.descent)) / 2;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_move_to(cr, std::round(left), std::round(top + fe.ascent));
  cairo_show_text(cr, s.c_str());
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

void DrawSceneWithCairo(cairo_t* cr) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Frame, caption and client area.
  Fill(cr, kFace, 0, 0, kWidth, kHeight);
  Bevel(cr, 0, 0, kWidth, kHeight, 2);
  Fill(cr, kCaption, 3, 3, kWidth - 6, 18);
  Text(cr, fe, "Adapter 1", 5, 3, kWidth - 60, 18, false);
  for (int b = 0; b < 1; ++b) {
    Fill(cr, kFace, kWidth - 21, 5, 16, 14);
    Bevel(cr, kWidth - 21, 5, 16, 14, 1);
  }
  Fill(cr, kFace, 4, 22, kWidth - 8, kHeight - 26);
  const double ox = 4, oy = 22;
  for (int row = 0; row < kRows; ++row) {
    double y = oy + 10 + row * 34;
    Fill(cr, kFace, ox + 10, y, 150, 24);
    Text(cr, fe, "Channel " + std::to_string(row), ox + 10, y, 150, 24, true);
    for (int col = 0; col < kButtonsPerRow; ++col) {
      double x = ox + 170 + col * 90;
      Fill(cr, kFace, x, y, 84, 26);
      Bevel(cr, x, y, 84, 26, 2);
      Text(cr, fe, "Rebuild", x, y, 84, 26, true);
    }
    Fill(cr, kBlack, ox + 540, y, 120, 1);
    Fill(cr, kBlack, ox + 540, y + 23, 120, 1);
    Fill(cr, kBlack, ox + 540, y, 1, 24);
    Fill(cr, kBlack, ox + 659, y, 1, 24);
    Fill(cr, kWhite, ox + 541, y + 1, 118, 22);
    Text(cr, fe, "1024 MB", ox + 541, y + 1, 118, 22, false);
  }
  Fill(cr, kBlack, ox + 680, oy + 10, 320, 680);
  Fill(cr, kWhite, ox + 681, oy + 11, 318, 678);
  for (int i = 0; i < kListItems && i * kListItemHeight < 678; ++i)
    Text(cr, fe, "Target " + std::to_string(i) + " ONLINE", ox + 681, oy + 11 + i * kListItemHeight, 318, kListItemHeight,
         false);
}

struct CairoScene {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  CairoScene() {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
  }
  ~CairoScene() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Draw() {
    DrawSceneWithCairo(cr);
    cairo_surface_flush(surface);
  }
};

void BM_PaintDesktopOfControls(benchmark::State& state) {
  CairoScene scene;
  scene.Draw();
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  HWND main = CreateWindowExA(0, "#32770", "Adapter 1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                              kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  int id = 100;
  for (int row = 0; row < kRows; ++row) {
    int y = 10 + row * 34;
    CreateWindowExA(0, "Static", ("Channel " + std::to_string(row)).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 10,
                    y, 150, 24, main, nullptr, nullptr, nullptr);
    for (int col = 0; col < kButtonsPerRow; ++col)
      CreateWindowExA(0, "Button", "Rebuild", WS_CHILD | WS_VISIBLE, 170 + col * 90, y, 84, 26, main,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id++)), nullptr, nullptr);
    CreateWindowExA(0, "Edit", "1024 MB", WS_CHILD | WS_VISIBLE | WS_BORDER, 540, y, 120, 24, main, nullptr, nullptr,
                    nullptr);
  }
  HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 680, 10, 320, 680, main, nullptr,
                              nullptr, nullptr);
  for (int i = 0; i < kListItems; ++i)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Target " + std::to_string(i) + " ONLINE").c_str()));
  ws.PaintAll();
  // The anchor is drawn after each repaint, out of the benchmark's time, so that a load on
  // the shared machine weighs on both alike.
  Clock::duration painting{}, anchor{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    ws.PaintAll();
    Clock::time_point t1 = Clock::now();
    state.PauseTiming();
    scene.Draw();
    anchor += Clock::now() - t1;
    painting += t1 - t0;
    state.ResumeTiming();
  }
  state.counters["per_cairo_scene"] =
      std::chrono::duration<double>(painting).count() / std::max(1e-9, std::chrono::duration<double>(anchor).count());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintDesktopOfControls)->Unit(benchmark::kMillisecond);

// The anchor on its own.
void BM_AnchorCairoScene(benchmark::State& state) {
  CairoScene scene;
  for (auto _ : state) scene.Draw();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorCairoScene)->Unit(benchmark::kMillisecond);

}  // namespace
