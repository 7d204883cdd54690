// The window that watches the remote line: the main window, once the line is bound to it.
// The main window implements this; the line calls it from its poll.
#pragma once

// The modem pictures of the status window (program resources).
inline constexpr const char* kModemReadingBitmap = "modemrd";  // while the line reads
inline constexpr const char* kModemOnBitmap = "modemon";       // between reads

class LineStatusWindow {
public:
  virtual ~LineStatusWindow() = default;
  // True while the window's performance monitor is on.
  virtual bool PerformanceMonitorOn() const = 0;
  // Queues the next statistics sample exactly as the window's timer queues one, with the
  // adapter image's logical-drive count as argument.
  virtual void QueueStatisticsSample() = 0;
  // Shows the line's activity: the window keeps `bitmapName` as its modem picture and draws
  // it in the modem button's place (x 225, y 2).
  virtual void ShowModemActivity(const char* bitmapName) = 0;
};
