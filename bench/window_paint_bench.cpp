// Painting a full desktop of typical controls: a framed window with statics, buttons, edits
// and a list, repainted whole on each iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win32/window_system.h"

namespace {

void BM_PaintDesktopOfControls(benchmark::State& state) {
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  HWND main = CreateWindowExA(0, "#32770", "Adapter 1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                              1024, 768, nullptr, nullptr, nullptr, nullptr);
  int id = 100;
  for (int row = 0; row < 20; ++row) {
    int y = 10 + row * 34;
    CreateWindowExA(0, "Static", ("Channel " + std::to_string(row)).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 10,
                    y, 150, 24, main, nullptr, nullptr, nullptr);
    for (int col = 0; col < 4; ++col)
      CreateWindowExA(0, "Button", "Rebuild", WS_CHILD | WS_VISIBLE, 170 + col * 90, y, 84, 26, main,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id++)), nullptr, nullptr);
    CreateWindowExA(0, "Edit", "1024 MB", WS_CHILD | WS_VISIBLE | WS_BORDER, 540, y, 120, 24, main, nullptr, nullptr,
                    nullptr);
  }
  HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 680, 10, 320, 680, main, nullptr,
                              nullptr, nullptr);
  for (int i = 0; i < 48; ++i)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Target " + std::to_string(i) + " ONLINE").c_str()));
  ws.PaintAll();
  for (auto _ : state) {
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    ws.PaintAll();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintDesktopOfControls)->Unit(benchmark::kMillisecond);

}  // namespace
