// The frame that holds the progress windows of one kind of operation, or, in graph mode, the
// two graphs of the performance monitor. Its Window menu tiles, cascades and lines up the
// children; its close box does nothing: a monitor goes away with its last child.
#pragma once

#include "shell/event_codes.h"

#include <array>
#include <cstdint>

#include "platform/kit/window.h"

class PerformanceGraph;

// The performance monitor frame's own codes: the graphs' style (bars of the newest values,
// lines through the history), a logical drive's curve switched (26680 + drive; data the menu
// item), every curve shown.
constexpr EVENT_TYPE EV_GRAPH_TOGGLE_LD = 26680;
constexpr EVENT_TYPE EV_GRAPH_SHOW_ALL = 26688;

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

  // The progress windows (or graphs) the frame holds.
  int ChildCount() const;
  bool HoldsChild(const UI_WINDOW_OBJECT* child) const;

  int32_t graphMode = 0;
  PerformanceGraph* firstGraph = nullptr;   // I/O per second; graph mode only
  PerformanceGraph* secondGraph = nullptr;  // bytes per second; graph mode only
  std::array<int8_t, 8> curveShown{};
  int8_t itemsPrepared = 0;

private:
  // The MDI child that is `object` or holds it; null when none does.
  UI_WINDOW_OBJECT* ChildHolding(const void* object) const;
  void ToggleCurve(UI_WINDOW_OBJECT* item);
  void CreateGraphs();
  void SendToGraphs(const UI_EVENT& event);
  void DeleteGraphs();
};
