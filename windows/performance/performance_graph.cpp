#include "windows/performance/performance_graph.h"

#include <cstring>

void ClearCounterTable(uint32_t table[6][8]) { std::memset(table, 0, sizeof(uint32_t) * 6 * 8); }

PerformanceGraph::PerformanceGraph(int graphKind, const char* screenName, MdiMonitorWindow* frame)
    : UIW_WINDOW(screenName), owner(frame), kind(graphKind) {}
EVENT_TYPE PerformanceGraph::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE PerformanceGraph::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) { return UIW_WINDOW::DrawItem(event, ccode); }
void PerformanceGraph::Update(const uint8_t*, uint8_t) {}
