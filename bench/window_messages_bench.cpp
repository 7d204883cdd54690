// Messages dispatched per second: posted messages through PeekMessageA and DispatchMessageA,
// and direct SendMessageA calls.
#include <benchmark/benchmark.h>

#include "platform/win32/window_system.h"

namespace {

// Both benchmarks create a headless window system first, then one small popup whose procedure just
// counts WM_USER, so the handler adds next to nothing to the cost of delivery.
long gCount = 0;
LRESULT CALLBACK Counter(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) return ++gCount;
  return DefWindowProcA(h, m, wp, lp);
}

// Without WS_VISIBLE the popup stays hidden, so painting takes no part in the timing.
HWND MakeWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Counter;
  wc.lpszClassName = "Counter";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "Counter", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

void BM_PostAndDispatch(benchmark::State& state) {
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  HWND w = MakeWindow();
  const int batch = 1000;
  MSG msg;
  for (auto _ : state) {
    // The whole batch is queued before any of it is taken, so the queue grows to 1000 messages and
    // the drain ends when it is empty.
    for (int i = 0; i < batch; ++i) PostMessageA(w, WM_USER, 0, 0);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndDispatch);

void BM_SendMessage(benchmark::State& state) {
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  HWND w = MakeWindow();
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(w, WM_USER, 0, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessage);

}  // namespace
