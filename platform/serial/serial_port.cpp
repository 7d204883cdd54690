#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/serial/serial_termios.h"
#include "platform/win32/descriptor_watch.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kPortsKey = "SOFTWARE\\Trevalon\\SerialPorts";

struct Port {
  bool open = false;
  int fd = -1;
  termios saved{};
  CommOptions options;
  LineCounters counters;  // at the last GetCommError
  unsigned errors = 0;    // bits found by the port itself (CE_TXFULL)
  bool hungUp = false;
  HWND owner = nullptr;
  uint64_t watch = 0;
  bool notified = false;  // a WM_COMMNOTIFY waits for its ReadComm
};

std::array<Port, COMM_PORT_COUNT>& Ports() {
  static std::array<Port, COMM_PORT_COUNT> ports;
  return ports;
}

Port* OpenPort(int port) {
  if (port < 0 || port >= COMM_PORT_COUNT) return nullptr;
  Port& p = Ports()[static_cast<size_t>(port)];
  return p.open ? &p : nullptr;
}

// The port's number 1-9 from "COMn" (any case); 0 for "COM0"; -1 for anything else.
int PortNumber(const char* name) {
  if (name == nullptr || std::strlen(name) != 4) return -1;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return -1;
  if (!std::isdigit(static_cast<unsigned char>(name[3]))) return -1;
  return name[3] - '0';
}

std::optional<std::string> RegistryPath(int number) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::string value = "COM" + std::to_string(number);
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> path;
  if (RegQueryValueExA(key, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // A value that is there but not text is a setting that cannot be used, not a missing one.
    path = std::string();
    if (type == REG_SZ && size > 0 && size <= 4096) {
      std::string text(size, '\0');
      if (RegQueryValueExA(key, value.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
          ERROR_SUCCESS) {
        text.resize(std::strlen(text.c_str()));
        path = text;
      }
    }
  }
  RegCloseKey(key);
  return path;
}

bool ReadDriverCounters(int fd, LineCounters& out) {
  serial_icounter_struct counts{};
  if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return false;
  out.frame = static_cast<uint32_t>(counts.frame);
  out.overrun = static_cast<uint32_t>(counts.overrun);
  out.parity = static_cast<uint32_t>(counts.parity);
  out.breaks = static_cast<uint32_t>(counts.brk);
  out.bufferOverrun = static_cast<uint32_t>(counts.buf_overrun);
  return true;
}

bool ReadCounters(const Port& p, LineCounters& out) {
  return p.options.readCounters ? p.options.readCounters(p.fd, out) : ReadDriverCounters(p.fd, out);
}

void StopWatching(Port& p) {
  if (p.watch != 0) win32::UnwatchDescriptor(p.watch);
  p.watch = 0;
}

void Notify(int port, Port& p) {
  if (p.owner != nullptr) PostMessageA(p.owner, WM_COMMNOTIFY, static_cast<WPARAM>(port), CN_RECEIVE | CN_EVENT);
}

void OnReady(int port, short revents) {
  Port* p = OpenPort(port);
  if (p == nullptr) return;
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The window system ends the watch after this call: the hang-up is told once.
    p->hungUp = true;
    p->watch = 0;
    if (!p->notified) Notify(port, *p);
    p->notified = true;
    return;
  }
  if (p->notified) return;
  // Paused until the next ReadComm: unread bytes keep the descriptor readable.
  p->notified = true;
  win32::SetWatchedEvents(p->watch, 0);
  Notify(port, *p);
}

void Rearm(Port& p) {
  p.notified = false;
  if (p.watch != 0) win32::SetWatchedEvents(p.watch, POLLIN);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string CommDevicePath(const char* name) {
  int number = PortNumber(name);
  if (number < 1) return "";
  std::optional<std::string> setting = RegistryPath(number);
  std::string path = setting ? *setting : "/dev/ttyS" + std::to_string(number - 1);
  if (path.empty() || path[0] != '/') return "";
  return path;
}

int OpenComm(const char* name, const CommSettings& settings, const CommOptions& options) {
  int number = PortNumber(name);
  if (number < 1) return IE_BADID;
  std::string path = CommDevicePath(name);
  if (path.empty()) return IE_BADID;
  Port& p = Ports()[static_cast<size_t>(number - 1)];
  if (p.open) return IE_OPEN;

  // The settings are checked before the device is touched.
  termios asked{};
  if (int refused = TermiosForSettings(termios{}, settings, asked); refused != 0) return refused;

  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? IE_OPEN : IE_HARDWARE;
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    close(fd);
    return IE_HARDWARE;
  }
  // The lock keeps out other programs (and this one through another name for the device);
  // TIOCEXCL keeps out those that do not lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return IE_OPEN;
  }
  ioctl(fd, TIOCEXCL);
  TermiosForSettings(saved, settings, asked);
  termios got{};
  int refused = IE_HARDWARE;
  if (tcsetattr(fd, TCSANOW, &asked) == 0 && tcgetattr(fd, &got) == 0) refused = TermiosRefusal(asked, got);
  if (refused != 0) {
    tcsetattr(fd, TCSANOW, &saved);
    ioctl(fd, TIOCNXCL);
    close(fd);
    return refused;
  }
  tcflush(fd, TCIFLUSH);

  p = Port{};
  p.open = true;
  p.fd = fd;
  p.saved = saved;
  p.options = options;
  ReadCounters(p, p.counters);
  return number - 1;
}

int WriteComm(int port, const void* bytes, int count) {
  Port* p = OpenPort(port);
  if (p == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
  if (p->hungUp) return -1;
  const auto* next = static_cast<const uint8_t*>(bytes);
  size_t left = static_cast<size_t>(count);
  const int64_t deadline = NowMs() + std::max(p->options.sendWaitMs, 0);
  while (left > 0) {
    ssize_t n = write(p->fd, next, left);
    if (n > 0) {
      next += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (errno == EIO) p->hungUp = true;
      return -1;
    }
    int64_t wait = deadline - NowMs();
    pollfd room{p->fd, POLLOUT, 0};
    if (wait <= 0 || poll(&room, 1, static_cast<int>(wait)) == 0) {
      p->errors |= CE_TXFULL;
      return -1;
    }
    if (room.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      p->hungUp = true;
      return -1;
    }
  }
  return count;
}

int ReadComm(int port, void* buffer, int size) {
  Port* p = OpenPort(port);
  if (p == nullptr || size < 0 || (buffer == nullptr && size > 0)) return -1;
  if (p->hungUp) return -1;
  // With no room nothing is read, and the notification stays paused: re-arming it here would
  // wake the owner again and again for bytes it cannot take.
  if (size == 0) return 0;
  for (;;) {
    ssize_t n = read(p->fd, buffer, static_cast<size_t>(size));
    if (n > 0) {
      Rearm(*p);
      return static_cast<int>(n);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      Rearm(*p);
      return 0;
    }
    // End of file on a terminal is a hang-up; EIO is what a hung-up line answers.
    p->hungUp = true;
    return -1;
  }
}

int GetCommError(int port, COMSTAT* status) {
  Port* p = OpenPort(port);
  if (p == nullptr) return IE_NOPEN;
  unsigned word = p->errors;
  p->errors = 0;
  LineCounters now;
  if (ReadCounters(*p, now)) {
    const LineCounters& was = p->counters;
    if (now.bufferOverrun != was.bufferOverrun) word |= CE_RXOVER;
    if (now.overrun != was.overrun) word |= CE_OVERRUN;
    if (now.parity != was.parity) word |= CE_RXPARITY;
    if (now.frame != was.frame) word |= CE_FRAME;
    if (now.breaks != was.breaks) word |= CE_BREAK;
    p->counters = now;
  }
  if (status != nullptr) {
    int in = 0;
    int out = 0;
    status->cbInQue = ioctl(p->fd, FIONREAD, &in) == 0 && in > 0 ? static_cast<UINT>(in) : 0;
    status->cbOutQue = ioctl(p->fd, TIOCOUTQ, &out) == 0 && out > 0 ? static_cast<UINT>(out) : 0;
  }
  return static_cast<int>(word);
}

BOOL EnableCommNotification(int port, HWND owner) {
  Port* p = OpenPort(port);
  if (p == nullptr) return FALSE;
  StopWatching(*p);
  p->owner = owner;
  p->notified = false;
  if (owner == nullptr || p->hungUp) return TRUE;
  p->watch = win32::WatchDescriptor(p->fd, POLLIN, [port](int, short revents) { OnReady(port, revents); });
  return p->watch != 0 ? TRUE : FALSE;
}

int CloseComm(int port) {
  Port* p = OpenPort(port);
  if (p == nullptr) return IE_NOPEN;
  StopWatching(*p);
  // What was written goes out first (a hang-up command just before the close), for at most
  // two seconds, so a line that stalls cannot hold the program; only what came in is dropped.
  for (int waited = 0; waited < 2000; waited += 10) {
    int queued = 0;
    if (ioctl(p->fd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    usleep(10 * 1000);
  }
  // Dropping DTR hangs the modem up even when the settings put back do not ask for it.
  int dtr = TIOCM_DTR;
  ioctl(p->fd, TIOCMBIC, &dtr);
  tcflush(p->fd, TCIFLUSH);
  tcsetattr(p->fd, TCSANOW, &p->saved);
  ioctl(p->fd, TIOCNXCL);
  close(p->fd);
  *p = Port{};
  return 0;
}
