// The window kit on the headless display: the sample dialog built from the compiled screen file
// by name (alone, and put on screen with its native windows), and events per second through
// the event manager and the window manager.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/screen_file/kit_storage.h"

namespace {

constexpr const char* kSample = "RAIDSCRN.DAT~SAMPLE_DIALOG";
constexpr int kBatch = 1000;
// A program code no object of the dialog takes: the event goes the whole way down and back.
constexpr EVENT_TYPE kIgnoredCode = 20000;

EVENT_TYPE OkFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) { return ccode; }
const UI_USER_FUNCTION_ROW kTable[] = {{"OkFunction", OkFunction, nullptr}, {nullptr, nullptr, nullptr}};

// A headless window system and the kit over it, with the screen file as the default storage.
struct Kit {
  Kit() : ws(win32::CreateHeadlessDisplay()) {
    if (file.Open(ARRAYMGR_SCREEN_FILE) != ScreenStatus::OK) return;
    storage = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(storage.get());
    UI_WINDOW_OBJECT::SetUserTable(kTable);
  }
  ~Kit() {
    windows.reset();
    events.reset();
    SetDefaultStorage(nullptr);
    UI_WINDOW_OBJECT::SetUserTable(nullptr);
  }
  // The screen file opened and the sample dialog read from it whole.
  bool ok() const {
    if (!storage) return false;
    UIW_WINDOW probe(kSample);
    return (probe.woStatus & WOS_READ_ERROR) == 0 && probe.Find("OK_BUTTON") != nullptr;
  }
  // The sample dialog on screen, in front; the window manager deletes it.
  UIW_WINDOW* ShowSample() {
    auto* window = new UIW_WINDOW(kSample);
    windows->Center(window);
    windows->Attach(window);
    ws.PaintAll();
    return window;
  }

  win32::WindowSystem ws;
  ScreenFile file;
  std::unique_ptr<ScreenFileStorage> storage;
  WindowsDisplay display;
  std::unique_ptr<EventManager> events = std::make_unique<EventManager>(&display, kBatch);
  std::unique_ptr<WindowManager> windows = std::make_unique<WindowManager>(&display, events.get());
};

#define REQUIRE_KIT(kit)                                                          \
  if (!(kit).ok()) {                                                              \
    state.SkipWithError("the screen file " ARRAYMGR_SCREEN_FILE " or its sample dialog cannot be read"); \
    return;                                                                       \
  }

void BM_BuildSampleByName(benchmark::State& state) {
  Kit kit;
  REQUIRE_KIT(kit);
  for (auto _ : state) {
    auto* window = new UIW_WINDOW(kSample);
    benchmark::DoNotOptimize(window->woStatus);
    delete window;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSampleByName);

// Built by name, put on screen (native windows made and painted), taken off and deleted.
void BM_BuildAndShowSample(benchmark::State& state) {
  Kit kit;
  REQUIRE_KIT(kit);
  for (auto _ : state) {
    auto* window = new UIW_WINDOW(kSample);
    kit.windows->Center(window);
    kit.windows->Attach(window);
    kit.ws.PaintAll();
    kit.windows->Remove(window);
    delete window;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndShowSample);

// The event manager alone: put at the tail and taken from the queue.
void BM_QueuePutGet(benchmark::State& state) {
  Kit kit;
  UI_EVENT event;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) kit.events->Put(UI_EVENT(kIgnoredCode, i));
    while (kit.events->Get(event, Q_NO_POLL) == 0) benchmark::DoNotOptimize(event.rawCode);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QueuePutGet);

// Program events through the whole loop: Get (devices polled, native messages drained) and the
// window manager handing each to the front window, which passes it down its objects.
void BM_DispatchProgramEvents(benchmark::State& state) {
  Kit kit;
  REQUIRE_KIT(kit);
  kit.ShowSample();
  UI_EVENT event;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) kit.events->Put(UI_EVENT(kIgnoredCode, i));
    while (kit.events->Get(event, Q_NO_BLOCK) == 0) benchmark::DoNotOptimize(kit.windows->Event(event));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DispatchProgramEvents);

// Native input: Tab presses injected into the window system arrive as key events and native
// messages, and each press moves the dialog's focus (with the repaint that follows).
void BM_DispatchKeyInput(benchmark::State& state) {
  Kit kit;
  REQUIRE_KIT(kit);
  kit.ShowSample();
  const int presses = 100;
  int64_t handled = 0;
  UI_EVENT event;
  for (auto _ : state) {
    for (int i = 0; i < presses; ++i) kit.ws.InjectKey(VK_TAB);
    while (kit.events->Get(event, Q_NO_BLOCK) == 0) {
      kit.windows->Event(event);
      ++handled;
    }
  }
  state.SetItemsProcessed(handled);
  state.counters["events_per_press"] =
      benchmark::Counter(static_cast<double>(handled) / static_cast<double>(state.iterations() * presses));
}
BENCHMARK(BM_DispatchKeyInput);

}  // namespace
