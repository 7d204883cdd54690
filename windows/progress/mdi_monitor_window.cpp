/*
 * Runs an MDI frame that arranges its child windows, passes events on to them and, on request,
 * makes and feeds a pair of performance graphs. Event is the entry: it turns menu codes into MDI
 * messages, sends style codes to both graphs, and hands a program event to the child whose object
 * tree holds the event's sender. The graphs are kept both as children of the frame and in two
 * pointers, which DeleteGraphs has to keep in step.
 */
#include "windows/progress/mdi_monitor_window.h"

#include <cstdio>
#include <cstring>

#include "platform/kit/window_manager.h"
#include "platform/win32/user.h"
#include "shell/event_codes.h"
#include "windows/performance/performance_graph.h"

MdiMonitorWindow::MdiMonitorWindow(const char* screenName, const char* title, int graphMode)
    : UIW_WINDOW(screenName), graphMode(graphMode) {
  curveShown.fill(1);
  if (title != nullptr) SetText(title);
  if (WindowManager* windows = Windows()) windows->Center(this);
}

MdiMonitorWindow::~MdiMonitorWindow() {
  if (graphMode != 0) DeleteGraphs();
}

int MdiMonitorWindow::ChildCount() const {
  // The frame's child list can hold other objects too, so only those with the MDI flag count.
  int count = 0;
  for (ListElement* e = children.First(); e != nullptr; e = e->Next())
    if (static_cast<UI_WINDOW_OBJECT*>(e)->woAdvancedFlags & WOAF_MDI_OBJECT) ++count;
  return count;
}

namespace {
// The event's pointer is compared, never followed: it need not be an object at all.
bool TreeHolds(UI_WINDOW_OBJECT* root, const void* object) {
  // Compared before the children are searched, so a child window that is itself the sender is
  // found as well. The search goes depth first and stops at the first match.
  if (root == object) return true;
  auto* list = static_cast<ObjectList*>(root->QueryInfo(INFO_CHILD_LIST, nullptr));
  if (list == nullptr) return false;
  for (ListElement* e = list->First(); e != nullptr; e = e->Next())
    if (TreeHolds(static_cast<UI_WINDOW_OBJECT*>(e), object)) return true;
  return false;
}
}  // namespace

UI_WINDOW_OBJECT* MdiMonitorWindow::ChildHolding(const void* object) const {
  for (ListElement* e = children.First(); e != nullptr; e = e->Next()) {
    auto* child = static_cast<UI_WINDOW_OBJECT*>(e);
    if ((child->woAdvancedFlags & WOAF_MDI_OBJECT) && TreeHolds(child, object)) return child;
  }
  return nullptr;
}

bool MdiMonitorWindow::HoldsChild(const UI_WINDOW_OBJECT* child) const {
  for (ListElement* e = children.First(); e != nullptr; e = e->Next())
    if (e == child) return true;
  return false;
}

void MdiMonitorWindow::ToggleCurve(UI_WINDOW_OBJECT* item) {
  if (item == nullptr) return;
  for (int j = 0; j < 8; ++j) {
    char name[20];
    std::snprintf(name, sizeof name, "LOGICALDRIVE_%d", j);
    // The drive is taken from the item's own name, not from the event code; an item without such a
    // name changes nothing.
    if (item->stringID.find(name) == std::string::npos) continue;
    curveShown[static_cast<size_t>(j)] = curveShown[static_cast<size_t>(j)] ? 0 : 1;
    if (curveShown[static_cast<size_t>(j)]) item->woStatus |= WOS_SELECTED;
    else item->ChangeStatus(0, WOS_SELECTED);
    return;
  }
}

EVENT_TYPE MdiMonitorWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_MDI_TILE:
    case EV_MDI_CASCADE:
    case EV_MDI_ARRANGE_ICONS: {
      auto client = static_cast<HWND>(QueryInfo(INFO_MDI_CLIENT, nullptr));
      // With no MDI client window there is nothing to arrange, yet the code still counts as
      // handled.
      if (client != nullptr) {
        const UINT message = event.type == EV_MDI_TILE      ? WM_MDITILE
                             : event.type == EV_MDI_CASCADE ? WM_MDICASCADE
                                                            : WM_MDIICONARRANGE;
        SendMessageA(client, message, 0, 0);
      }
      return event.type;
    }
    case EV_GRAPH_IO_RATE:
    case EV_GRAPH_BYTE_RATE:
      SendToGraphs(event);
      return event.type;
    case EV_GRAPH_CREATE:
      CreateGraphs();
      return event.type;
    case EV_GRAPH_SHOW_ALL:
      curveShown.fill(1);
      return event.type;
    case KE_CLOSE:
      return event.type;  // a monitor goes away with its last progress window only
    default:
      // Covers 26680 to 26687, one code for each of 8 drives; 26688 is the code that shows all
      // curves. The event's data must be the menu item, as ToggleCurve follows it.
      if (event.type >= EV_GRAPH_TOGGLE_LD && event.type <= EV_GRAPH_TOGGLE_LD + 7) {
        ToggleCurve(static_cast<UI_WINDOW_OBJECT*>(event.data));
        return event.type;
      }
      // A value posted by an object of one of the progress windows (its abort button) is that
      // window's to handle.
      if (event.type >= E_PROGRAM_FIRST && event.data != nullptr) {
        // The search covers the children only, so an event carrying the frame itself falls through
        // to the base class and does not come back here.
        if (UI_WINDOW_OBJECT* child = ChildHolding(event.data)) return child->Event(event);
      }
      return UIW_WINDOW::Event(event);
  }
}

void MdiMonitorWindow::CreateGraphs() {
  // Made once: a second request would leave two pairs feeding on one sample.
  if (firstGraph != nullptr || secondGraph != nullptr) return;
  firstGraph = new PerformanceGraph(GRAPH_IO_RATE, PERFORMANCE_GRAPH_SCREEN, this);
  secondGraph = new PerformanceGraph(GRAPH_BYTE_RATE, PERFORMANCE_GRAPH_SCREEN, this);
  Add(firstGraph);
  Add(secondGraph);
}

void MdiMonitorWindow::SendToGraphs(const UI_EVENT& event) {
  if (firstGraph != nullptr) firstGraph->Event(event);
  if (secondGraph != nullptr) secondGraph->Event(event);
}

void MdiMonitorWindow::DeleteGraphs() {
  for (PerformanceGraph** graph : {&firstGraph, &secondGraph}) {
    if (*graph == nullptr) continue;
    // Taken out of the child list before it is deleted, so that the list keeps no pointer to a
    // dead graph.
    if (HoldsChild(*graph)) Subtract(*graph);
    delete *graph;
    *graph = nullptr;
  }
}
