// The performance monitor's graphs: per logical drive, I/O requests per second (kind 1) or
// bytes per second (kind 2) from the driver's statistics, sampled every 2 seconds, as bars of
// the newest values (style 1) or lines through a short history (style 2).
//
// The arithmetic is kept apart from the window: GraphSeries takes the samples, GraphScaleFor
// gives the axis and the divisor the axis and the plot share.
#pragma once

#include "shell/event_codes.h"

#include <array>
#include <cstdint>

#include "engine/requests/adapter_queries.h"
#include "platform/kit/window.h"

class MdiMonitorWindow;

constexpr int GRAPH_IO_RATE = 1;
constexpr int GRAPH_BYTE_RATE = 2;
constexpr int GRAPH_BARS = 1;
constexpr int GRAPH_LINES = 2;
constexpr int GRAPH_HISTORY_ROWS = 6;
constexpr int GRAPH_DRIVES = 8;
constexpr const char* PERFORMANCE_GRAPH_SCREEN = "raidscrn.dat~PERFORM_GRAPH";

// The driver's statistics block: 6 rows (read commands, write commands, blocks read, blocks
// written, read errors, write errors) of 8 little-endian u32 counters, one per logical drive.

using CounterTable = uint32_t[6][8];
void DecodeDriveStatistics(const uint8_t* bytes, CounterTable table);

// Zeroes a table of 6 rows of 8 counters.
void ClearCounterTable(uint32_t table[6][8]);

using CurveFlags = std::array<int8_t, GRAPH_DRIVES>;

// The plotted values of one graph. Rates are per second over the 2-second sample period:
// kind 1 commands, kind 2 bytes (blocks x 512). Counter deltas are taken modulo 2^32 (a
// counter that wraps gives one small step); the first sample after Restart only sets the
// baseline and plots 0.
struct GraphSeries {
  uint64_t history[GRAPH_HISTORY_ROWS][GRAPH_DRIVES] = {};  // row 0 the oldest, row 5 the newest
  uint32_t commandTotals[GRAPH_DRIVES] = {};
  uint32_t blockTotals[GRAPH_DRIVES] = {};
  bool baselineSet = false;
  uint8_t count = 0;  // logical drives of the last sample (at most 8)

  void Add(int kind, const CounterTable sample, uint8_t logicalDrives);
  void Restart() { baselineSet = false; }
  // The largest value over the shown drives below `count`: style 2 every history row, style 1
  // the newest row.
  uint64_t LargestShown(int style, const CurveFlags& shown) const;
};

// The axis: `grid` lines of `step` units each up to `top`; a value v is drawn at
// v / divisor units. Blank (grid 0) below 40 pixels.
struct GraphScale {
  double divisor = 1;
  int grid = 0;
  int64_t step = 0;
  int64_t top = 0;
  const char* unit = "IO/Sec";
};
// 1-9 -> 10, 10-99 -> 100, 100-999 -> 1000, larger stays; 0 and below count as 1.
int64_t RoundAxisStep(int64_t step);
GraphScale GraphScaleFor(int kind, uint64_t largest, int height);

class PerformanceGraph : public UIW_WINDOW {
public:
  // Owner-drawn, titled "IO/Sec" (kind 1) or "MB/Sec" (kind 2) until its first sample.
  PerformanceGraph(int kind, const char* screenName, MdiMonitorWindow* owner);

  // EV_GRAPH_IO_RATE bars, EV_GRAPH_BYTE_RATE lines (redrawn); after a move, size, region
  // change or activation the owner frame is repainted too.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  // Takes one decoded sample of `count` logical drives (clamped to 8) and repaints: the whole
  // graph when its axis changed, else the plot.
  void Update(const CounterTable sample, uint8_t count);
  // Paints the graph into `dc` over the client rectangle (0, 0, width, height).
  void Paint(HDC dc, int width, int height);

  const CurveFlags& Shown() const;

  MdiMonitorWindow* owner;
  int kind;
  int style = GRAPH_BARS;
  bool painted = false;
  int64_t axisTop = 0;
  GraphSeries series;
  CounterTable lastSample = {};
  // The adapter of the baseline: a sample of another adapter starts a new one.
  int32_t baselineAdapter = -1;
};
