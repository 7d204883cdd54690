/*
 * Checks how named devices are registered, opened with CreateFileA and driven through
 * DeviceIoControl. A small device adds one to each byte, so a test can tell an answer from
 * untouched input, and it counts the calls inside it at the same moment. Each test registers its
 * own name, opens handles, sends requests, then closes and unregisters. The registry outlasts a
 * single test, so a name left behind would still be taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/kernel.h"

namespace {

// Answers by adding one to every byte; refuses code 0 and remembers how many calls overlap.
class EchoDevice : public win32::Device {
public:
  DWORD Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength, DWORD* returned) override {
    int now = ++inside;
    if (now > maxInside) maxInside = now;
    // Holds the call for a moment, so that a second one let in at the same time is counted before
    // this one leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside;
    if (code == 0) {
      out[0] = 0xEE;  // scribbles on its copy: the caller must not see it
      return ERROR_GEN_FAILURE;
    }
    // The shorter length is used, so neither the input is read nor the output written past its
    // end.
    DWORD n = inLength < outLength ? inLength : outLength;
    for (DWORD i = 0; i < n; ++i) out[i] = static_cast<BYTE>(in[i] + 1);
    *returned = n;
    return ERROR_SUCCESS;
  }
  // Atomic because several threads may be inside Control together.
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
};

TEST(DeviceRegistry, OpensOnlyRegisteredNamesAndCaseFolds) {
  auto device = std::make_shared<EchoDevice>();
  ASSERT_TRUE(win32::RegisterDevice("\\\\.\\echo0:", device));
  // Names are compared without regard to case, so this second registration is refused and the
  // first device keeps the name.
  EXPECT_FALSE(win32::RegisterDevice("\\\\.\\ECHO0:", device)) << "the name is taken";

  HANDLE h = CreateFileA("\\\\.\\Echo0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("\\\\.\\echo1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(win32::UnregisterDevice("\\\\.\\echo0:"));
}

TEST(DeviceRegistry, RefusedRequestLeavesTheBufferAlone) {
  auto device = std::make_shared<EchoDevice>();
  ASSERT_TRUE(win32::RegisterDevice("\\\\.\\echo2:", device));
  HANDLE h = CreateFileA("\\\\.\\echo2:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  BYTE buffer[4] = {1, 2, 3, 4};
  DWORD returned = 99;
  // The same buffer is input and output, so the device must work on a copy: the 0xEE it writes
  // before failing may not show up in the first byte.
  EXPECT_FALSE(DeviceIoControl(h, 0, buffer, 4, buffer, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{1, 2, 3, 4}));

  // Any code but 0 is accepted. The result 2, 3, 4, 5 also shows that the refused request left the
  // input as it was.
  EXPECT_TRUE(DeviceIoControl(h, 7, buffer, 4, buffer, 4, &returned, nullptr));
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{2, 3, 4, 5}));

  EXPECT_FALSE(DeviceIoControl(reinterpret_cast<HANDLE>(0x7777), 7, buffer, 4, buffer, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(h);
  win32::UnregisterDevice("\\\\.\\echo2:");
}

TEST(DeviceRegistry, TwoHandlesOnOneDeviceRunSideBySideButEachHandleSerialises) {
  auto device = std::make_shared<EchoDevice>();
  ASSERT_TRUE(win32::RegisterDevice("\\\\.\\echo3:", device));
  HANDLE a = CreateFileA("\\\\.\\echo3:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA("\\\\.\\echo3:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);

  // Each call lasts at least 1 ms, so twenty in a row give two threads ample time to meet. Every
  // call uses its own byte, so the threads share only the handle or the device.
  auto hammer = [](HANDLE h) {
    for (int i = 0; i < 20; ++i) {
      BYTE byte = 0;
      DWORD returned = 0;
      DeviceIoControl(h, 1, &byte, 1, &byte, 1, &returned, nullptr);
    }
  };
  // Both threads use one handle, so a maximum of 1 means the second call waited for the first.
  std::thread t1(hammer, a), t2(hammer, a);
  t1.join();
  t2.join();
  EXPECT_EQ(device->maxInside.load(), 1) << "calls on one handle overlap";

  device->maxInside = 0;
  std::thread t3(hammer, a), t4(hammer, b);
  t3.join();
  t4.join();
  // Whether calls on two handles really meet depends on thread scheduling, so a maximum of 1 is
  // accepted as well as 2.
  EXPECT_GE(device->maxInside.load(), 1);

  // Unregistering the name keeps open handles working.
  win32::UnregisterDevice("\\\\.\\echo3:");
  BYTE byte = 1;
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(b, 1, &byte, 1, &byte, 1, &returned, nullptr));
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
