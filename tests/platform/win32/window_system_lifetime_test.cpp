// Worker threads calling into the window system while the interface thread destroys it: every
// call made during or after the destruction fails cleanly or is answered, and none blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/window_system.h"

namespace {

// What the workers share; held by each so that a worker left behind by a failure touches
// nothing freed.
struct Hammer {
  std::atomic<bool> destroying{false};
  std::atomic<bool> destroyed{false};
  std::atomic<int> sendsAnswered{0};
  std::atomic<int> boxesAnswered{0};
  std::atomic<int> unexpected{0};   // a result no window system gives
  std::atomic<int> afterFailures{0};  // a call after the destruction that did not fail cleanly
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;

  void Mark(std::atomic<bool>& flag) {
    std::lock_guard<std::mutex> hold(lock);
    flag = true;
    changed.notify_all();
  }
  void Await(const std::atomic<bool>& flag) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(30), [&] { return flag.load(); });
  }
  void Finish() {
    std::lock_guard<std::mutex> hold(lock);
    --running;
    changed.notify_all();
  }
};

constexpr int kDefaultAnswer = IDRETRY;  // told apart from the box's own IDCANCEL
constexpr UINT kHammerPost = WM_USER + 1;

void Post(std::shared_ptr<Hammer> h, HWND target) {
  // Posted messages come before input, so a flood would starve the boxes' keys: the posters
  // start with the destruction, which is where their calls must race.
  h->Await(h->destroying);
  while (!h->destroyed && PostMessageA(target, kHammerPost, 0, 0)) {
  }
  h->Await(h->destroyed);  // a failed call: the last one comes after the destruction
  if (PostMessageA(target, kHammerPost, 0, 0) != FALSE) ++h->afterFailures;
  h->Finish();
}

void Send(std::shared_ptr<Hammer> h, HWND target) {
  while (!h->destroyed) {
    LRESULT r = SendMessageA(target, WM_GETTEXTLENGTH, 0, 0);
    if (r == 3) ++h->sendsAnswered;
    else if (r != 0) ++h->unexpected;
    else break;
  }
  h->Await(h->destroyed);  // a failed call: the last one comes after the destruction
  if (SendMessageA(target, WM_GETTEXTLENGTH, 0, 0) != 0) ++h->afterFailures;
  h->Finish();
}

void Box(std::shared_ptr<Hammer> h) {
  while (!h->destroyed) {
    int r = MessageBoxA(nullptr, "Rebuild still running", "Worker", MB_OKCANCEL);
    if (r == IDCANCEL) ++h->boxesAnswered;
    else if (r != kDefaultAnswer) ++h->unexpected;
    else break;
  }
  h->Await(h->destroyed);  // a failed call: the last one comes after the destruction
  if (MessageBoxA(nullptr, "Rebuild still running", "Worker", MB_OKCANCEL) != kDefaultAnswer)
    ++h->afterFailures;
  h->Finish();
}

TEST(WindowSystemLifetimeTest, CallsFromOtherThreadsDuringAndAfterDestructionFailCleanly) {
  win32::SetDefaultMessageBoxAnswer(kDefaultAnswer);
  auto ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "HammerTarget";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND target = CreateWindowExA(0, "HammerTarget", "abc", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  ws->SetModalHook([&](HWND) { ws->InjectKey(VK_ESCAPE); });

  auto h = std::make_shared<Hammer>();
  std::vector<std::thread> workers;
  h->running = 6;
  workers.emplace_back(Post, h, target);
  workers.emplace_back(Post, h, target);
  workers.emplace_back(Send, h, target);
  workers.emplace_back(Send, h, target);
  workers.emplace_back(Box, h);
  workers.emplace_back(Box, h);

  // Serve the workers until each kind of blocking call has been answered once, so the
  // destruction below meets calls in flight.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  MSG msg;
  while ((h->sendsAnswered == 0 || h->boxesAnswered == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    PostMessageA(nullptr, WM_NULL, 0, 0);
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&msg);
  }
  EXPECT_GT(h->sendsAnswered, 0);
  EXPECT_GT(h->boxesAnswered, 0);

  h->Mark(h->destroying);
  ws.reset();
  h->Mark(h->destroyed);

  bool allFinished;
  {
    std::unique_lock<std::mutex> hold(h->lock);
    allFinished = h->changed.wait_for(hold, std::chrono::seconds(30), [&] { return h->running == 0; });
  }
  EXPECT_TRUE(allFinished) << "a worker is still blocked in the destroyed window system";
  for (auto& t : workers) {
    if (allFinished) t.join();
    else t.detach();
  }
  EXPECT_EQ(h->unexpected, 0);
  EXPECT_EQ(h->afterFailures, 0);
  win32::SetDefaultMessageBoxAnswer(IDOK);
}

}  // namespace
