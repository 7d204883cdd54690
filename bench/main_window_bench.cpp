// The main window at 1024x768 over a scripted adapter (three channels, a RAID 5, a wide
// channel): a full repaint of the desktop, and the way from building the window to its first
// painted frame (the channel count, the adapter scan and device scan of 48 targets, the rows,
// the icons, the paint). And one idle tick of the main window over the embedded machine (the
// default machine in a scratch folder): the 2-second timer, the poll device's step and the
// event poll through arraydrv to the firmware, in process CPU time (the machine's threads too).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/win32/kernel.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/scripted_adapter.h"
#include "tests/shell/main_window/local_main_window.h"
#include "tests/shell/program_screens.h"
#include "tests/support/scratch_directory.h"

namespace {

struct MainWindowBench {
  MainWindowBench() {
    if (!screens.Open()) std::abort();
    adapter.channels = 3;
    for (int t : {0, 1, 2, 4, 6}) adapter.AddDisk(0, t);
    for (int t : {0, 1, 8}) adapter.AddDisk(1, t);
    adapter.AddDevice(2, 2, 1, "TAPE");
    adapter.AddDevice(2, 4, 5, "CDROM");
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  }
  ~MainWindowBench() { ResetAdapterPanelState(); }
  // The window built and its server opened, as start-up does it.
  MainWindow* Open() {
    ResetEngineStateForTest();
    return shelltest::OpenLocalMainWindow(windows, events, adapter.Sender());
  }
  void Close(MainWindow* main) {
    windows.Remove(main);
    delete main;
  }

  win32::WindowSystem ws{win32::CreateHeadlessDisplay()};
  shelltest::ProgramScreens screens;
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

// The default machine in a folder of its own, logged in with all access, and the main window
// over it with its poll device attached and a clock the ticks step.
struct IdleMachineBench {
  IdleMachineBench() {
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    std::string error;
    machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error);
    if (!machine) std::abort();
    if (!screens.Open()) std::abort();
    ResetEngineStateForTest();
    Sessions().AllAccessPasswordAccepted = true;
    RequestQueue login;
    RequestBlock block;
    block.status = REQUEST_PENDING;
    if (RunRequestSync(&block, REQ_LOGIN, &login, 0, StoreRequestStatus) != 0) std::abort();
    main = shelltest::OpenLocalMainWindow(windows, events, SendAdapterCommand, [this] { return seconds; }, true);
    ws.PaintAll();
  }
  ~IdleMachineBench() {
    windows.Remove(main);
    delete main;
    ResetAdapterPanelState();
    ResetEngineStateForTest();
    machine.reset();
    win32::SetRuntimeDirectoryForTest("");
  }
  // One tick: two seconds pass, the timer's message arrives, and the loop hands on everything
  // that follows from it until nothing waits.
  void Tick() {
    seconds += 2;
    PostMessageA(main->hwnd, WM_TIMER, MAIN_TIMER_ID, 0);
    UI_EVENT event;
    for (int n = 0; n < 1000 && events.Get(event, Q_NO_BLOCK) == 0; ++n) windows.Event(event);
    ws.PaintAll();
  }

  testing_support::ScratchDirectory scratch{"arraymgr-idle-bench"};
  std::unique_ptr<EmbeddedMachine> machine;
  win32::WindowSystem ws{win32::CreateHeadlessDisplay()};
  shelltest::ProgramScreens screens;
  WindowsDisplay display;
  EventManager events{&display, 200};
  WindowManager windows{&display, &events};
  MainWindow* main = nullptr;
  int64_t seconds = 100;
};

void BM_MainWindowIdleTick(benchmark::State& state) {
  IdleMachineBench bench;
  for (int i = 0; i < 3; ++i) bench.Tick();  // the first polls take the baseline
  for (auto _ : state) bench.Tick();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainWindowIdleTick)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
