// Descriptors watched by the window system's waits, on pipes, with the real clock: a waiting
// GetMessageA wakes for them, PeekMessageA looks without waiting, a paused watch does not keep
// the loop awake, and a hang-up ends the watch after one call.
#include "platform/win32/descriptor_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/window_system.h"

namespace {

constexpr UINT kReady = WM_USER + 5;

class DescriptorWatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay());
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    ws.reset();
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  // Watches the pipe's reading end; each call is recorded and posts kReady.
  uint64_t Watch(short events) {
    return win32::WatchDescriptor(fds[0], events, [this](int fd, short revents) {
      EXPECT_EQ(fd, fds[0]);
      calls.push_back(revents);
      PostMessageA(nullptr, kReady, 0, revents);
    });
  }
  // The next message but paints, or WM_TIMER when none came within `boundMs`.
  MSG NextWithin(UINT boundMs) {
    UINT_PTR bound = SetTimer(nullptr, 0, boundMs, nullptr);
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message == WM_PAINT) DispatchMessageA(&msg);
    KillTimer(nullptr, bound);
    return msg;
  }
  // The next waiting message but paints, without waiting; false when none.
  bool Peek(MSG& msg) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_PAINT) DispatchMessageA(&msg);
      else return true;
    return false;
  }
  std::unique_ptr<win32::WindowSystem> ws;
  int fds[2] = {-1, -1};
  std::vector<short> calls;
};

TEST_F(DescriptorWatchTest, AWaitingGetMessageWakesForAWatchedDescriptor) {
  ASSERT_NE(Watch(POLLIN), 0u);
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  auto start = std::chrono::steady_clock::now();
  MSG msg = NextWithin(5000);
  writer.join();
  EXPECT_EQ(msg.message, kReady);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls[0] & POLLIN);
}

TEST_F(DescriptorWatchTest, PeekLooksWithoutWaitingAndAPausedWatchLetsTheLoopSleep) {
  uint64_t watch = Watch(POLLIN);
  MSG msg;
  EXPECT_FALSE(Peek(msg));
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  ASSERT_TRUE(Peek(msg));
  EXPECT_EQ(msg.message, kReady);
  ASSERT_EQ(calls.size(), 1u);

  // The byte stays unread: paused, the watch is not called again while the loop waits.
  ASSERT_TRUE(win32::SetWatchedEvents(watch, 0));
  calls.clear();
  while (Peek(msg)) {
  }
  EXPECT_EQ(NextWithin(100).message, static_cast<UINT>(WM_TIMER));
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(win32::SetWatchedEvents(watch, POLLIN));
  EXPECT_EQ(NextWithin(2000).message, kReady);

  win32::UnwatchDescriptor(watch);
  EXPECT_FALSE(win32::SetWatchedEvents(watch, POLLIN));
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
}

TEST_F(DescriptorWatchTest, AHangUpIsCalledOnceEvenWhenPausedAndEndsTheWatch) {
  uint64_t watch = Watch(0);
  ASSERT_NE(watch, 0u);
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(NextWithin(2000).message, kReady);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0] & POLLHUP);
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
  EXPECT_EQ(NextWithin(100).message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DescriptorWatchTest, ACallbackMayEndItsOwnWatchAndTheWindowSystemEndsTheRest) {
  uint64_t watch = 0;
  int called = 0;
  watch = win32::WatchDescriptor(fds[0], POLLIN, [&](int, short) {
    ++called;
    win32::UnwatchDescriptor(watch);
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  MSG msg;
  Peek(msg);
  Peek(msg);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);

  EXPECT_EQ(win32::WatchDescriptor(-1, POLLIN, [](int, short) {}), 0u);
  EXPECT_EQ(win32::WatchDescriptor(fds[0], POLLIN, nullptr), 0u);
  ASSERT_NE(Watch(POLLIN), 0u);
  ws.reset();
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
  EXPECT_EQ(win32::WatchDescriptor(fds[0], POLLIN, [](int, short) {}), 0u);
}

}  // namespace
