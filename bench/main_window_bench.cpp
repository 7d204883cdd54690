// The main window at 1024x768 over a scripted adapter (three channels, a RAID 5, a wide
// channel): a full repaint of the desktop, and the way from building the window to its first
// painted frame (the channel count, the adapter scan and device scan of 48 targets, the rows,
// the icons, the paint).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/engine_state.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/main_window/main_window.h"
#include "shell/screen_file/kit_storage.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/scripted_adapter.h"

namespace {

struct MainWindowBench {
  MainWindowBench() {
    if (file.Open(ARRAYMGR_SCREEN_FILE) != ScreenStatus::OK) std::abort();
    storage = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(storage.get());
    UI_WINDOW_OBJECT::SetUserTable(UserFunctionTable);
    RegisterProgramBitmaps();
    ResetShellState();
    adapter.channels = 3;
    for (int t : {0, 1, 2, 4, 6}) adapter.AddDisk(0, t);
    for (int t : {0, 1, 8}) adapter.AddDisk(1, t);
    adapter.AddDevice(2, 2, 1, "TAPE");
    adapter.AddDevice(2, 4, 5, "CDROM");
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  }
  ~MainWindowBench() {
    ResetAdapterPanelState();
    ResetShellState();
    SetDefaultStorage(nullptr);
    UI_WINDOW_OBJECT::SetUserTable(nullptr);
  }
  // The window built and its server opened, as start-up does it.
  MainWindow* Open() {
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    Dispatcher().LoggedIn = true;
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    auto* main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true, nullptr,
                                adapter.Sender());
    windows.Attach(main);
    main->ConnectServer("Local_Serv");
    events.Subtract(main->Poll());
    return main;
  }
  void Close(MainWindow* main) {
    windows.Remove(main);
    delete main;
  }

  win32::WindowSystem ws{win32::CreateHeadlessDisplay()};
  ScreenFile file;
  std::unique_ptr<ScreenFileStorage> storage;
  paneltest::ScriptedAdapter adapter;
  WindowsDisplay display;
  EventManager events{&display, 200};
  WindowManager windows{&display, &events};
};

void BM_MainWindowFullRepaint(benchmark::State& state) {
  MainWindowBench bench;
  MainWindow* main = bench.Open();
  bench.ws.PaintAll();
  for (auto _ : state) {
    RedrawWindow(main->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    bench.ws.PaintAll();
  }
  state.SetItemsProcessed(state.iterations());
  bench.Close(main);
}
BENCHMARK(BM_MainWindowFullRepaint)->Unit(benchmark::kMillisecond);

void BM_MainWindowStartToFirstFrame(benchmark::State& state) {
  MainWindowBench bench;
  for (auto _ : state) {
    MainWindow* main = bench.Open();
    bench.ws.PaintAll();
    state.PauseTiming();
    bench.Close(main);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainWindowStartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
