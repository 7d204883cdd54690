/*
 * Checks thread starts, the tick count, buffer sizes and message boxes, replacing the system's
 * part through win32 hooks. Those hooks hold for the whole process, so the tests that install a
 * clock or a presenter take it out again, also because these refer to local variables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"
#include "tests/support/wait_until.h"

namespace {

std::atomic<int> ran{0};
DWORD WINAPI CountRun(LPVOID arg) {
  ran += *static_cast<int*>(arg);
  return 0;
}

TEST(Kernel, ThreadsStartDetachedAndAFailedStartIsReported) {
  // Static, since a detached thread may read it after the test has returned.
  static int two = 2;
  HANDLE h = CreateThread(nullptr, 0, CountRun, &two, 0, nullptr);
  ASSERT_NE(h, nullptr);
  CloseHandle(h);
  testing_support::WaitUntil([] { return ran.load() == 2; });
  EXPECT_EQ(ran.load(), 2);

  // Arms one failure; the start after it works again.
  win32::FailNextThreadCreations(1);
  EXPECT_EQ(CreateThread(nullptr, 0, CountRun, &two, 0, nullptr), nullptr);
  HANDLE next = CreateThread(nullptr, 0, CountRun, &two, 0, nullptr);
  EXPECT_NE(next, nullptr) << "only the next start fails";
  CloseHandle(next);
}

TEST(Kernel, TickCountFollowsTheTestClockAndWraps) {
  DWORD now = 0xFFFFFFF0u;
  win32::SetTickCountSource([&] { return now; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
  now += 0x20;  // wraps as a 32-bit counter does
  EXPECT_EQ(GetTickCount(), 0x10u);
  win32::SetTickCountSource(nullptr);
  DWORD a = GetTickCount();
  Sleep(5);
  // Unsigned subtraction gives the right interval even across a wrap.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - a), 4u);
}

TEST(Kernel, BuffersFollowTheWin32SizeRule) {
  win32::SetSystemDirectoryForTest("/opt/sys");
  char small[4];
  // Eight characters and the terminator need 9; a call that fits returns 8, without it.
  EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), 9u) << "the size needed, with the terminator";
  char big[64];
  EXPECT_EQ(GetSystemDirectoryA(big, sizeof big), 8u);
  EXPECT_STREQ(big, "/opt/sys");
  EXPECT_GT(GetModuleFileNameA(nullptr, big, sizeof big), 0u);
}

TEST(Kernel, MessageBoxGoesToThePresenter) {
  std::string seen;
  win32::SetMessageBoxPresenter([&](HWND, const char* text, const char* caption, UINT) {
    seen = std::string(caption) + "|" + text;
    return IDCANCEL;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "", "Memory Error", MB_OK), IDCANCEL);
  EXPECT_EQ(seen, "Memory Error|");
  // Without a presenter the box goes to stderr and the default answer is returned.
  win32::SetMessageBoxPresenter(nullptr);
  win32::SetDefaultMessageBoxAnswer(IDYES);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", MB_YESNO), IDYES);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Caption"), std::string::npos);
  win32::SetDefaultMessageBoxAnswer(IDOK);
}

}  // namespace
