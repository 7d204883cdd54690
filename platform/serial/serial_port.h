// The serial ports of the modem line, "COM1" to "COM9", on POSIX terminals (termios).
//
// A port name maps to a device path by a setting: the REG_SZ value "COMn" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Trevalon\SerialPorts, else /dev/ttyS<n-1> (README.md). Only an
// absolute path that opens as a terminal is used. A port is held exclusively while it is open.
//
// Every call comes from the user-interface thread. The port handle is the port's number less
// one (0 to 8); negative results are the IE_ values of platform/win32/comm.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/comm.h"
#include "platform/win32/user.h"

// Index orders of CommSettings (the order of the lists a modem entry is edited with).
constexpr int32_t COMM_PARITY_NONE = 0;
constexpr int32_t COMM_PARITY_ODD = 1;
constexpr int32_t COMM_PARITY_EVEN = 2;
constexpr int32_t COMM_PARITY_MARK = 3;
constexpr int32_t COMM_PARITY_SPACE = 4;
constexpr int32_t COMM_FLOW_NONE = 0;
constexpr int32_t COMM_FLOW_XONXOFF = 1;
constexpr int32_t COMM_FLOW_RTSCTS = 2;
constexpr int32_t COMM_STOP_ONE = 0;
constexpr int32_t COMM_STOP_TWO = 1;

constexpr int COMM_PORT_COUNT = 9;

struct CommSettings {
  int32_t baudRate = 9600;  // bits per second; one of the terminal layer's speeds (50 to 4000000)
  int32_t dataBits = 8;     // 5 to 8
  int32_t parity = COMM_PARITY_NONE;
  int32_t flowControl = COMM_FLOW_NONE;
  int32_t stopBits = COMM_STOP_ONE;
};

// The error counts a serial driver keeps (TIOCGICOUNT); GetCommError reports their growth.
struct LineCounters {
  uint32_t frame = 0;
  uint32_t overrun = 0;        // lost by the hardware
  uint32_t parity = 0;
  uint32_t breaks = 0;
  uint32_t bufferOverrun = 0;  // lost because the driver's receive buffer was full
};
// Reads the counts of an open descriptor; false when the driver keeps none (a pseudo-terminal).
using LineCounterReader = std::function<bool(int fd, LineCounters& counters)>;

struct CommOptions {
  // How long WriteComm may wait for the output queue to take every byte.
  int sendWaitMs = 2000;
  // Null: TIOCGICOUNT.
  LineCounterReader readCounters;
};

// Bytes waiting in each direction (GetCommError).
struct COMSTAT {
  UINT cbInQue = 0;
  UINT cbOutQue = 0;
};

// The device path a port name maps to; "" when the name is not "COM1".."COM9" (any case) or
// the setting is not an absolute path.
std::string CommDevicePath(const char* name);

// Opens the port: non-blocking, without becoming the controlling terminal, exclusive, raw,
// hanging up on close, with the settings. A speed, size or index the device does not take
// fails (IE_BAUDRATE, IE_BYTESIZE, IE_DEFAULT); nothing is ever set to another value. "COM0"
// gives IE_BADID without trying anything.
int OpenComm(const char* name, const CommSettings& settings, const CommOptions& options = {});
// Writes all `count` bytes, waiting at most the port's send wait for room. `count`, or -1 when
// the wait ran out (CE_TXFULL joins the line status), the line has hung up or fails.
int WriteComm(int port, const void* bytes, int count);
// Reads at most `size` bytes into `buffer` without waiting: the number read (0 when none
// waited), or -1 once the line has hung up or fails. Re-arms the port's notification.
int ReadComm(int port, void* buffer, int size);
// The line-status word (CE_ bits) gathered since the last call, which clears it; `status`
// (may be null) gets the bytes waiting. IE_NOPEN for a port that is not open.
int GetCommError(int port, COMSTAT* status);
// From now on WM_COMMNOTIFY (wParam the port, lParam CN_RECEIVE | CN_EVENT) is posted to
// `owner` when bytes arrive, one at a time: the next comes only after a ReadComm. A hang-up is
// posted once, then the port is no longer watched. A null owner stops the notifications.
// Needs the window system. FALSE for a port that is not open.
BOOL EnableCommNotification(int port, HWND owner);
// Restores the terminal's settings and releases the port. 0, or IE_NOPEN.
int CloseComm(int port);
