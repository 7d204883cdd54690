// The window that watches the remote line: the main window, once the line is bound to it.
// The main window implements this; the line calls it from its poll.
#pragma once

class LineStatusWindow {
public:
  virtual ~LineStatusWindow() = default;
  // True while the window's performance monitor is on.
  virtual bool PerformanceMonitorOn() const = 0;
  // Queues the next statistics sample exactly as the window's timer queues one, with the
  // adapter image's logical-drive count as argument.
  virtual void QueueStatisticsSample() = 0;
};
