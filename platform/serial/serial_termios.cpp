/*
 * Translates a port's settings into a termios and judges whether the terminal took them. The first
 * function checks the values before it builds anything; the second compares only what the settings
 * govern. OpenComm calls the first twice, once on a blank termios just to check the values and
 * once on the device's own, then applies the result and hands what it reads back to the second. No
 * state is kept between calls.
 */
#include "platform/serial/serial_termios.h"

#include <optional>

namespace {

struct Speed {
  int32_t baud;
  speed_t code;
};
// The B constants are codes that need not equal the speed, hence the lookup.
constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedCode(int32_t baud) {
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) return s.code;
  return std::nullopt;
}

// The caller has already limited bits to 5 to 8, so the default stands for 8.
tcflag_t SizeFlag(int32_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;

// CMSPAR makes the parity bit constant; PARODD then picks mark (1) over space (0).
tcflag_t ParityFlags(int32_t parity) {
  switch (parity) {
    case COMM_PARITY_ODD: return PARENB | PARODD;
    case COMM_PARITY_EVEN: return PARENB;
    case COMM_PARITY_MARK: return PARENB | CMSPAR | PARODD;
    case COMM_PARITY_SPACE: return PARENB | CMSPAR;
    default: return 0;
  }
}

}  // namespace

int TermiosForSettings(const termios& from, const CommSettings& s, termios& out) {
  std::optional<speed_t> speed = SpeedCode(s.baudRate);
  if (!speed) return IE_BAUDRATE;
  if (s.dataBits < 5 || s.dataBits > 8) return IE_BYTESIZE;
  if (s.parity < COMM_PARITY_NONE || s.parity > COMM_PARITY_SPACE || s.flowControl < COMM_FLOW_NONE ||
      s.flowControl > COMM_FLOW_RTSCTS || s.stopBits < COMM_STOP_ONE || s.stopBits > COMM_STOP_TWO)
    return IE_DEFAULT;
  // Built in a copy, so `from` and `out` may be the same object.
  termios t = from;
  cfmakeraw(&t);
  // CSIZE is a field of several bits: without clearing it, the old size would mix with the new
  // one.
  t.c_cflag &= ~(CSIZE | kParityFlags | CSTOPB | CRTSCTS | CLOCAL);
  t.c_cflag |= CREAD | HUPCL | SizeFlag(s.dataBits) | ParityFlags(s.parity);
  if (s.stopBits == COMM_STOP_TWO) t.c_cflag |= CSTOPB;
  if (s.flowControl == COMM_FLOW_RTSCTS) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (s.flowControl == COMM_FLOW_XONXOFF) t.c_iflag |= IXON | IXOFF;
  if (s.parity != COMM_PARITY_NONE) t.c_iflag |= INPCK;
  // One byte at least: with the descriptor non-blocking an empty line then answers EAGAIN,
  // and an end of file means a hang-up (VMIN 0 would answer 0 for both).
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, *speed);
  cfsetospeed(&t, *speed);
  out = t;
  return 0;
}

int TermiosRefusal(const termios& asked, const termios& got) {
  if (cfgetispeed(&got) != cfgetispeed(&asked) || cfgetospeed(&got) != cfgetospeed(&asked)) return IE_BAUDRATE;
  if ((got.c_cflag & CSIZE) != (asked.c_cflag & CSIZE)) return IE_BYTESIZE;
  constexpr tcflag_t kControl = kParityFlags | CSTOPB | CRTSCTS;
  if ((got.c_cflag & kControl) != (asked.c_cflag & kControl)) return IE_DEFAULT;
  if ((got.c_iflag & (IXON | IXOFF)) != (asked.c_iflag & (IXON | IXOFF))) return IE_DEFAULT;
  return 0;
}
