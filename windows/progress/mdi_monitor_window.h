// The frame that holds the progress windows of one kind of operation, or, in graph mode, the
// two graphs of the performance monitor. Its Window menu tiles, cascades and lines up the
// children; its close box does nothing: a monitor goes away with its last child.
#pragma once

#include <array>
#include <cstdint>

#include "platform/kit/window.h"

class PerformanceGraph;

class MdiMonitorWindow : public UIW_WINDOW {
public:
  // Loads `screenName`, titles it `title`, keeps `graphMode` (1 the performance monitor), every
  // curve shown, no item prepared; centres it.
  MdiMonitorWindow(const char* screenName, const char* title, int graphMode);
  // In graph mode the graphs that exist are deleted with the frame.
  ~MdiMonitorWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  // Feeds one 192-byte driver statistics sample (6 rows of 8 little-endian u32) and the
  // adapter's logical-drive count to both graphs (the performance monitor's).
  void ApplySample(const uint8_t* sample, uint8_t count);

  // The progress windows (children) the frame holds.
  int ChildCount() const;

  int32_t graphMode = 0;
  PerformanceGraph* firstGraph = nullptr;   // I/O per second; graph mode only
  PerformanceGraph* secondGraph = nullptr;  // bytes per second; graph mode only
  std::array<int8_t, 8> curveShown{};
  int8_t itemsPrepared = 0;
};
