// The performance monitor's graphs: per logical drive, I/O requests per second (kind 1) or
// bytes per second (kind 2) from the driver's statistics, sampled every 2 seconds, as bars of
// the newest values or lines through a short history.
#pragma once

#include <cstdint>

#include "platform/kit/window.h"

class MdiMonitorWindow;

// Zeroes a table of 6 rows of 8 counters.
void ClearCounterTable(uint32_t table[6][8]);

class PerformanceGraph : public UIW_WINDOW {
public:
  PerformanceGraph(int kind, const char* screenName, MdiMonitorWindow* owner);
  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;
  // Takes one 192-byte statistics sample of `count` logical drives.
  void Update(const uint8_t* sample, uint8_t count);

  MdiMonitorWindow* owner;
  int kind;
};
