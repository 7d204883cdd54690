// The serial ports over pseudo-terminals mapped to COM names: the settings the terminal takes,
// refusals, sending against a peer that stops reading, the line-status word, and
// WM_COMMNOTIFY in a real headless loop.
#include "platform/serial/serial_port.h"

#include "platform/serial/serial_termios.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/descriptor_watch.h"
#include "platform/win32/window_system.h"
#include "tests/support/pty_peer.h"
#include "tests/support/serial_ports.h"

namespace {

// COM1 leads to the slave end of a fresh pseudo-terminal for each test, while the test itself acts
// as the far end of the line through the master.
class SerialPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(ports.Map("COM1", pty.slavePath()));
  }
  void TearDown() override {
    // Ports are held by index outside any object, so one left open by a test, even by a failed
    // ASSERT, would make the next open of COM1 return IE_OPEN. Closing an index that is not open
    // only returns IE_NOPEN, which is ignored here.
    for (int p = 0; p < COMM_PORT_COUNT; ++p) CloseComm(p);
  }
  ptytest::ScratchPorts ports;
  ptytest::PtyPair pty;
};

TEST_F(SerialPortTest, NamesMapThroughTheSettingOrToTheDefaultDevice) {
  ASSERT_TRUE(ports.Map("COM4", "/dev/ttyUSB0"));
  ASSERT_TRUE(ports.Map("COM5", "ttyUSB1"));
  // A name with no mapping falls to the ttyS device numbered one less, so COM3 gives /dev/ttyS2
  // and COM9 gives /dev/ttyS8. An empty path means refusal: COM5 does not fall back to ttyS4 when
  // its mapping is relative, and COM0 and COM10 lie outside 1 to 9.
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"COM1", pty.slavePath()}, {"com4", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyS2"}, {"COM9", "/dev/ttyS8"},
      {"COM5", ""},  // a relative path is never used
      {"COM0", ""},  {"COM10", ""}, {"LPT1", ""}, {"COM", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommDevicePath(c.name), c.path) << c.name;
  EXPECT_EQ(CommDevicePath(nullptr), "");
}

// Every index of the record in the terminal's flags (a pseudo-terminal cannot show them all).
TEST(SerialTermios, EachIndexBecomesItsTerminalFlags) {
  struct Case {
    CommSettings settings;
    speed_t speed;
    tcflag_t size;
    // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space). All
    // three flags are therefore compared together, or mark could pass for odd and space for even.
    tcflag_t parity;  // of PARENB | PARODD | CMSPAR
    bool twoStops;
    bool rtsCts;
    bool xonXoff;
  } cases[] = {
      {{9600, 8, COMM_PARITY_NONE, COMM_FLOW_NONE, COMM_STOP_ONE}, B9600, CS8, 0, false, false, false},
      {{2400, 7, COMM_PARITY_ODD, COMM_FLOW_XONXOFF, COMM_STOP_ONE}, B2400, CS7, PARENB | PARODD, false, false, true},
      {{19200, 7, COMM_PARITY_EVEN, COMM_FLOW_RTSCTS, COMM_STOP_TWO}, B19200, CS7, PARENB, true, true, false},
      {{57600, 6, COMM_PARITY_MARK, COMM_FLOW_NONE, COMM_STOP_ONE}, B57600, CS6, PARENB | PARODD | CMSPAR, false,
       false, false},
      {{115200, 5, COMM_PARITY_SPACE, COMM_FLOW_NONE, COMM_STOP_TWO}, B115200, CS5, PARENB | CMSPAR, true, false,
       false},
  };
  // The starting settings are the reverse of what an open port needs: line editing, echo, signals,
  // output processing and CLOCAL are on, CREAD and HUPCL are off. A conversion that merely kept
  // the old flags would fail the checks below.
  termios cooked{};
  cooked.c_lflag = ICANON | ECHO | ISIG;
  cooked.c_oflag = OPOST;
  cooked.c_cflag = CLOCAL;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.baudRate);
    termios t{};
    ASSERT_EQ(TermiosForSettings(cooked, c.settings, t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    // Input parity checking must follow the parity choice, on for the four kinds of parity and off
    // for none.
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonXoff);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xonXoff);
    // Raw, reading, hanging up on close, minding the carrier.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_NE(t.c_cflag & HUPCL, 0u);
    EXPECT_EQ(t.c_cflag & CLOCAL, 0u);
    // The first argument is what was asked for, the second what the terminal holds. Equal settings
    // give 0, and B300, which no row uses, must be reported as a speed that was not taken.
    EXPECT_EQ(TermiosRefusal(t, t), 0);
    termios slower = t;
    cfsetospeed(&slower, B300);
    EXPECT_EQ(TermiosRefusal(t, slower), IE_BAUDRATE);
  }
}

// The record's settings on the slave of a pty. The pty keeps 8 data bits and no parity
// whatever it is asked: those opens fail rather than run at settings not asked for.
TEST_F(SerialPortTest, TheRecordsSettingsAreWhatTheTerminalHoldsAndCloseRestoresIt) {
  // Taken before any open, as the reference that each later close or refusal must bring the
  // terminal back to.
  const termios before = pty.SlaveSettings();
  struct Case {
    CommSettings settings;
    // A successful open returns the port index, which is 0 for COM1, and a refusal returns a
    // negative IE_ code, so one field serves for both.
    int result;
    speed_t speed;
    bool twoStops;
    bool rtsCts;
    bool xonXoff;
  } cases[] = {
      {{9600, 8, COMM_PARITY_NONE, COMM_FLOW_NONE, COMM_STOP_ONE}, 0, B9600, false, false, false},
      {{2400, 8, COMM_PARITY_NONE, COMM_FLOW_XONXOFF, COMM_STOP_ONE}, 0, B2400, false, false, true},
      {{19200, 8, COMM_PARITY_NONE, COMM_FLOW_RTSCTS, COMM_STOP_TWO}, 0, B19200, true, true, false},
      {{115200, 8, COMM_PARITY_NONE, COMM_FLOW_NONE, COMM_STOP_TWO}, 0, B115200, true, false, false},
      {{9600, 7, COMM_PARITY_NONE, COMM_FLOW_NONE, COMM_STOP_ONE}, IE_BYTESIZE, B9600, false, false, false},
      {{9600, 8, COMM_PARITY_ODD, COMM_FLOW_NONE, COMM_STOP_ONE}, IE_DEFAULT, B9600, false, false, false},
      {{9600, 8, COMM_PARITY_MARK, COMM_FLOW_NONE, COMM_STOP_ONE}, IE_DEFAULT, B9600, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.settings.baudRate << " " << c.settings.dataBits << " "
                                      << c.settings.parity);
    int port = OpenComm("COM1", c.settings);
    ASSERT_EQ(port, c.result);
    if (port == 0) {
      termios t = pty.SlaveSettings();
      EXPECT_EQ(cfgetospeed(&t), c.speed);
      EXPECT_EQ(cfgetispeed(&t), c.speed);
      EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
      EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts);
      EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonXoff);
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
      EXPECT_NE(t.c_cflag & HUPCL, 0u);
      ASSERT_EQ(CloseComm(port), 0);
    }
    // This runs after refused opens too: a terminal that did not keep the 7 data bits or the
    // parity must still be left with its earlier flags and speed.
    termios after = pty.SlaveSettings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  }
  // Each successful open above was closed and the refused ones hold nothing, so index 0 must count
  // as not open.
  EXPECT_EQ(CloseComm(0), IE_NOPEN);
}

TEST_F(SerialPortTest, OpensThatCannotBeMetFailWithoutChangingTheTerminal) {
  const termios before = pty.SlaveSettings();
  // An ordinary file can be opened but has no terminal settings, and the path mapped to COM3 does
  // not exist. Both end as IE_HARDWARE, whereas a name that yields no usable path is IE_BADID.
  std::string file = ports.dir() + "/not-a-tty";
  std::ofstream(file) << "x";
  ASSERT_TRUE(ports.Map("COM2", file));
  ASSERT_TRUE(ports.Map("COM3", ports.dir() + "/missing"));
  ASSERT_TRUE(ports.Map("COM6", "relative/path"));
  const CommSettings good;
  // The bare numbers run baud rate, data bits, parity, flow control, stop bits, and each COM1 row
  // spoils just one of them. Data bits 9 and 4 lie just outside the range 5 to 8, and the last row
  // checks that a negative index is refused as well as one too high.
  struct Case {
    const char* name;
    CommSettings settings;
    int result;
  } cases[] = {
      {"COM0", good, IE_BADID},
      {"COM10", good, IE_BADID},
      {"COM6", good, IE_BADID},
      {"COM2", good, IE_HARDWARE},
      {"COM3", good, IE_HARDWARE},
      {"COM1", {12345, 8, 0, 0, 0}, IE_BAUDRATE},
      {"COM1", {0, 8, 0, 0, 0}, IE_BAUDRATE},
      {"COM1", {9600, 9, 0, 0, 0}, IE_BYTESIZE},
      {"COM1", {9600, 4, 0, 0, 0}, IE_BYTESIZE},
      {"COM1", {9600, 8, 5, 0, 0}, IE_DEFAULT},
      {"COM1", {9600, 8, 0, 3, 0}, IE_DEFAULT},
      {"COM1", {9600, 8, 0, 0, 2}, IE_DEFAULT},
      {"COM1", {9600, 8, 0, 0, -1}, IE_DEFAULT},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenComm(c.name, c.settings), c.result) << c.name;
  // Speed, data bits, parity and stop bits all live in c_cflag, so this one word shows whether a
  // refused record reached the terminal.
  EXPECT_EQ(pty.SlaveSettings().c_cflag, before.c_cflag);

  // One holder at a time, under the same name or another name for the same device.
  ASSERT_TRUE(ports.Map("COM7", pty.slavePath()));
  ASSERT_EQ(OpenComm("COM1", good), 0);
  EXPECT_EQ(OpenComm("COM1", good), IE_OPEN);
  EXPECT_EQ(OpenComm("COM7", good), IE_OPEN);
  EXPECT_EQ(CloseComm(0), 0);
  // Closing COM1 released the device for its other name. The index comes from the name, 7 - 1 = 6,
  // and not from the first free slot; TearDown closes it.
  EXPECT_EQ(OpenComm("COM7", good), 6);
}

TEST_F(SerialPortTest, ReceivesWhatThePeerSentWithinTheRoomGiven) {
  int port = OpenComm("COM1", CommSettings{});
  ASSERT_EQ(port, 0);
  char buffer[16];
  EXPECT_EQ(ReadComm(port, buffer, sizeof buffer), 0);  // nothing yet: no wait
  ASSERT_TRUE(pty.Write("CONNECT 9600\r\n"));
  std::string got;
  // The bytes may come in several pieces and ReadComm does not wait, so the loop polls until all
  // 14 are in or two seconds have passed. If they are all there at once, the reads give 5, 5 and
  // 4.
  for (int64_t deadline = ptytest::NowMs() + 2000; got.size() < 14 && ptytest::NowMs() < deadline;) {
    // Refilled before each read so that buffer[n] shows an overrun. With n at most 5, that index
    // stays well inside the 16 bytes.
    std::memset(buffer, 'X', sizeof buffer);
    int n = ReadComm(port, buffer, 5);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 5);
    EXPECT_EQ(buffer[n], 'X');  // nothing beyond what was read
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "CONNECT 9600\r\n");

  // The carriage return must reach the peer unchanged, which relies on the port having turned
  // output processing off.
  ASSERT_EQ(WriteComm(port, "ATH0\r", 5), 5);
  std::string arrived;
  EXPECT_TRUE(pty.Expect("ATH0\r", 2000, arrived));
}

TEST_F(SerialPortTest, APeerThatStopsReadingFillsTheQueueAndTheLineStatusSaysSo) {
  CommOptions options;
  // Keeps the wait for room short, so a peer that never reads costs the test milliseconds.
  options.sendWaitMs = 30;
  int port = OpenComm("COM1", CommSettings{}, options);
  ASSERT_EQ(port, 0);
  std::vector<char> frame(10006, 'A');
  int result = 0;
  // Nobody reads the master, so the queue fills and a write fails, which ends the loop. The limit
  // of 200 frames, about 2 MB, stops a port that would accept data forever, and the check on
  // result then fails.
  for (int i = 0; i < 200 && result >= 0; ++i) result = WriteComm(port, frame.data(), static_cast<int>(frame.size()));
  EXPECT_LT(result, 0);
  EXPECT_EQ(GetCommError(port, nullptr), static_cast<int>(CE_TXFULL));
  EXPECT_EQ(GetCommError(port, nullptr), 0);  // read and cleared
  // The same return value carries either status bits, which are not negative, or a negative IE_
  // code when the port is not open.
  EXPECT_EQ(GetCommError(5, nullptr), IE_NOPEN);
}

TEST_F(SerialPortTest, TheDriversErrorCountsBecomeLineStatusBitsOnce) {
  LineCounters counters;
  CommOptions options;
  // Hands the port the test's own counters in place of the driver's, captured by reference so that
  // later increments are seen at the next look.
  options.readCounters = [&counters](int, LineCounters& out) {
    out = counters;
    return true;
  };
  // The open must take the current counts as its starting point: with parity already at 7, the
  // first status word is still 0.
  counters.parity = 7;  // counts from before the open are not this line's
  int port = OpenComm("COM1", CommSettings{}, options);
  ASSERT_EQ(port, 0);
  EXPECT_EQ(GetCommError(port, nullptr), 0);
  struct Case {
    uint32_t LineCounters::*count;
    unsigned bit;
  } cases[] = {
      {&LineCounters::bufferOverrun, CE_RXOVER}, {&LineCounters::overrun, CE_OVERRUN},
      {&LineCounters::parity, CE_RXPARITY},      {&LineCounters::frame, CE_FRAME},
      {&LineCounters::breaks, CE_BREAK},
  };
  for (const Case& c : cases) {
    // A bit is set when its count has grown since the last look. The second look finds no growth
    // and gives 0, though the count itself stays raised.
    counters.*c.count += 1;
    EXPECT_EQ(GetCommError(port, nullptr), static_cast<int>(c.bit));
    EXPECT_EQ(GetCommError(port, nullptr), 0);
  }
  // Parity goes from 8 to 10 and frame from 1 to 2. The size of the rise does not matter, and both
  // kinds come back in one word.
  counters.parity += 2;
  counters.frame += 1;
  EXPECT_EQ(GetCommError(port, nullptr), static_cast<int>(CE_RXPARITY | CE_FRAME));
}

// A real headless loop: the window system with its real clock and a window that records the
// notifications it gets.
struct Notifications {
  std::vector<MSG> seen;
};
// A window procedure is a plain function and cannot capture the fixture, so it finds the current
// test's record here. It is null outside a test, and OwnerProc then records nothing.
Notifications* gNotes = nullptr;

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMNOTIFY && gNotes) gNotes->seen.push_back(MSG{h, m, wp, lp, 0, {0, 0}});
  return DefWindowProcA(h, m, wp, lp);
}

class SerialNotificationTest : public SerialPortTest {
protected:
  void SetUp() override {
    SerialPortTest::SetUp();
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay());
    gNotes = &notes;
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "SerialOwner";
    RegisterClassA(&wc);
    owner = CreateWindowExA(0, "SerialOwner", "owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    // The ports are closed while the window system that watches their descriptors still exists.
    // The pointer is cleared before the window system goes, so a late message cannot reach the
    // record.
    SerialPortTest::TearDown();
    gNotes = nullptr;
    ws.reset();
  }
  // Runs the loop until `count` notifications have come or `boundMs` has passed.
  void RunLoop(size_t count, UINT boundMs) {
    // GetMessageA blocks while the queue is empty, so this timer is what ends a run in which no
    // notification comes. If the count is already met, the loop returns without waiting.
    UINT_PTR bound = SetTimer(owner, 77, boundMs, nullptr);
    MSG msg;
    while (notes.seen.size() < count && GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER && msg.wParam == bound) break;
      DispatchMessageA(&msg);
    }
    KillTimer(owner, bound);
  }
  std::unique_ptr<win32::WindowSystem> ws;
  Notifications notes;
  HWND owner = nullptr;
};

TEST_F(SerialNotificationTest, ArrivingBytesRaiseOneNotificationUntilTheyAreRead) {
  int port = OpenComm("COM1", CommSettings{});
  ASSERT_EQ(port, 0);
  ASSERT_TRUE(EnableCommNotification(port, owner));
  RunLoop(1, 200);
  EXPECT_TRUE(notes.seen.empty());  // the loop slept: nothing had arrived

  ptytest::ModemPeer peer(pty);
  peer.Pause(50).Send("RING\r\n");
  peer.Start();
  RunLoop(1, 3000);
  ASSERT_EQ(notes.seen.size(), 1u);
  EXPECT_EQ(notes.seen[0].hwnd, owner);
  EXPECT_EQ(notes.seen[0].wParam, static_cast<WPARAM>(port));
  // One message carries both bits, so an owner must test for CN_RECEIVE with a mask and not by
  // equality.
  EXPECT_EQ(notes.seen[0].lParam, static_cast<LPARAM>(CN_RECEIVE | CN_EVENT));
  EXPECT_TRUE(peer.Finish());

  // More bytes while the first are unread: no second notification.
  ASSERT_TRUE(pty.Write("RING\r\n"));
  // One notification is already recorded, so a count of 2 waits for a new one, and the timer is
  // expected to end the run.
  RunLoop(2, 150);
  EXPECT_EQ(notes.seen.size(), 1u);

  char buffer[64];
  // Both lines of 6 bytes are still queued, hence 12. Reading them is what allows the next arrival
  // to notify again.
  EXPECT_EQ(ReadComm(port, buffer, sizeof buffer), 12);
  ASSERT_TRUE(pty.Write("CONNECT\r\n"));
  RunLoop(2, 3000);
  EXPECT_EQ(notes.seen.size(), 2u);
  EXPECT_EQ(ReadComm(port, buffer, sizeof buffer), 9);
}

TEST_F(SerialNotificationTest, AHangUpIsToldOnceAndThenTheLoopSleeps) {
  int port = OpenComm("COM1", CommSettings{});
  ASSERT_EQ(port, 0);
  ASSERT_TRUE(EnableCommNotification(port, owner));
  EXPECT_EQ(win32::WatchedDescriptorCount(), 1u);
  ptytest::ModemPeer peer(pty);
  peer.Pause(50).HangUp();
  peer.Start();
  RunLoop(1, 3000);
  EXPECT_TRUE(peer.Finish());
  ASSERT_EQ(notes.seen.size(), 1u);
  EXPECT_EQ(notes.seen[0].wParam, static_cast<WPARAM>(port));
  // A hung-up descriptor stays ready for poll, so a watch kept on it would wake the loop without
  // end. The watch is dropped, but the port stays open: reads and writes fail, and the owner must
  // still close it.
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
  char buffer[8];
  EXPECT_LT(ReadComm(port, buffer, sizeof buffer), 0);
  EXPECT_LT(WriteComm(port, "AT\r", 3), 0);
  RunLoop(2, 200);
  EXPECT_EQ(notes.seen.size(), 1u);
  EXPECT_EQ(CloseComm(port), 0);
}

TEST_F(SerialNotificationTest, NotificationsStopWithANullOwnerAndWithClose) {
  int port = OpenComm("COM1", CommSettings{});
  ASSERT_EQ(port, 0);
  EXPECT_FALSE(EnableCommNotification(3, owner));
  ASSERT_TRUE(EnableCommNotification(port, owner));
  // A null owner turns notifications off and removes the watch without closing the port. They are
  // then enabled again so that CloseComm is tested with a live watch.
  ASSERT_TRUE(EnableCommNotification(port, nullptr));
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
  ASSERT_TRUE(EnableCommNotification(port, owner));
  EXPECT_EQ(CloseComm(port), 0);
  EXPECT_EQ(win32::WatchedDescriptorCount(), 0u);
  ASSERT_TRUE(pty.Write("RING\r\n"));
  RunLoop(1, 100);
  EXPECT_TRUE(notes.seen.empty());
}

}  // namespace
