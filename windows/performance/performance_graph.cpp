/*
 * Turns the driver's running counters into rates per logical drive and draws them as bars or lines
 * on an axis that scales itself. MdiMonitorWindow::ApplySample decodes a raw block once for both
 * graphs; Update adds it to the series and only invalidates, and the drawing follows when DrawItem
 * calls Paint. Update and Paint both take the axis from GraphScaleFor with the same series, style
 * and shown drives. Which drives are shown is read from the owner frame's curveShown, not kept in
 * the graph.
 */
#include "windows/performance/performance_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/requests/dispatcher_state.h"
#include "platform/base/byte_order.h"
#include "platform/kit/display.h"
#include "platform/win32/gdi.h"
#include "windows/progress/mdi_monitor_window.h"

namespace {

constexpr int kMinimumColumns = 3;
constexpr int kAxisColour = 6;  // entries of the drive colour table
constexpr int kTextColour = 7;
// The kit's colours 1-8, one per logical drive.
COLORREF DriveColour(int entry) { return WindowsDisplay::Colour(1 + (entry & 7)); }

const CurveFlags kAllShown = {1, 1, 1, 1, 1, 1, 1, 1};

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  // An idle drive's bar ends here: its top is the base line, one pixel below the bottom that Paint
  // passes.
  if (right <= left || bottom <= top) return;
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void DrawLabel(HDC dc, int x, int y, const char* text) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, DriveColour(kTextColour));
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void DecodeDriveStatistics(const uint8_t* bytes, CounterTable table) {
  // The block must hold 192 bytes. Row 2 (blocks read) of drive 3, for instance, is at 4 * (2 * 8
  // + 3) = 76.
  for (int row = 0; row < 6; ++row)
    for (int drive = 0; drive < 8; ++drive) table[row][drive] = le::Get32(bytes + 4 * (row * 8 + drive));
}

void ClearCounterTable(uint32_t table[6][8]) { std::memset(table, 0, sizeof(uint32_t) * 6 * 8); }

void GraphSeries::Add(int kind, const CounterTable sample, uint8_t logicalDrives) {
  count = std::min<uint8_t>(logicalDrives, GRAPH_DRIVES);
  for (int i = 0; i < count; ++i) {
    for (int k = 1; k < GRAPH_HISTORY_ROWS; ++k) history[k - 1][i] = history[k][i];
    const uint32_t commands = sample[0][i] + sample[1][i];
    const uint32_t blocks = sample[2][i] + sample[3][i];
    uint64_t value = 0;
    if (baselineSet) {
      // Unsigned 32-bit differences: a counter that wrapped still gives its true step.
      const uint32_t commandStep = commands - commandTotals[i];
      const uint32_t blockStep = blocks - blockTotals[i];
      // Halved for the 2-second period: a command total going from 4294967290 to 10 is a step of
      // 16, so 8 per second. The cast comes before * 512 because 8388608 blocks already reach 2^32
      // bytes.
      value = kind == GRAPH_IO_RATE ? commandStep / 2 : static_cast<uint64_t>(blockStep) * 512 / 2;
    }
    history[GRAPH_HISTORY_ROWS - 1][i] = value;
    commandTotals[i] = commands;
    blockTotals[i] = blocks;
  }
  baselineSet = true;
}

uint64_t GraphSeries::LargestShown(int style, const CurveFlags& shown) const {
  uint64_t largest = 0;
  // Bars show only the newest row, so an older peak must not stretch their axis.
  const int firstRow = style == GRAPH_LINES ? 0 : GRAPH_HISTORY_ROWS - 1;
  for (int i = 0; i < count; ++i) {
    if (!shown[static_cast<size_t>(i)]) continue;
    for (int row = firstRow; row < GRAPH_HISTORY_ROWS; ++row) largest = std::max(largest, history[row][i]);
  }
  return largest;
}

int64_t RoundAxisStep(int64_t step) {
  if (step <= 0) step = 1;
  if (step < 10) return 10;
  if (step < 100) return 100;
  if (step < 1000) return 1000;
  return step;
}

GraphScale GraphScaleFor(int kind, uint64_t largest, int height) {
  GraphScale scale;
  scale.grid = height / 20;
  if (kind == GRAPH_BYTE_RATE) {
    // Bytes per second shown in KB, or in MB above 9216 KB.
    const bool megabytes = largest > 9216ull * 1024;
    scale.divisor = megabytes ? 1024.0 * 1024.0 : 1024.0;
    scale.unit = megabytes ? "MB/Sec" : "KB/Sec";
  }
  // Under 20 pixels there is no grid line to divide by; divisor and unit are already set, step and
  // top stay 0. Paint itself asks for two lines, 40 pixels.
  if (scale.grid <= 0) return scale;
  const double shown = static_cast<double>(largest) / scale.divisor;
  // With a peak of 5242880 bytes per second and a height of 200, 5120 KB over 10 lines gives 512,
  // rounded up to 1000, so top is 10000. An idle graph gets a step of 10, which keeps top above 0.
  scale.step = RoundAxisStep(static_cast<int64_t>(shown / scale.grid));
  scale.top = scale.grid * scale.step;
  return scale;
}

PerformanceGraph::PerformanceGraph(int graphKind, const char* screenName, MdiMonitorWindow* frame)
    : UIW_WINDOW(screenName), owner(frame), kind(graphKind) {
  woStatus |= WOS_OWNERDRAW;
  woAdvancedFlags |= 0x4000;
  SetText(kind == GRAPH_IO_RATE ? "IO/Sec" : "MB/Sec");
}

const CurveFlags& PerformanceGraph::Shown() const { return owner != nullptr ? owner->curveShown : kAllShown; }

EVENT_TYPE PerformanceGraph::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_GRAPH_IO_RATE:
    case EV_GRAPH_BYTE_RATE:
      // The event names speak of rates, but here they pick bars or lines; `kind` stays as
      // constructed. Paint works out the axis again, so a repaint is enough.
      style = event.type == EV_GRAPH_IO_RATE ? GRAPH_BARS : GRAPH_LINES;
      if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
      return event.type;
    case S_MOVE:
    case S_SIZE:
    case S_REGION_CHANGED:
    case S_ACTIVATED: {
      const EVENT_TYPE answer = UIW_WINDOW::Event(event);
      if (owner != nullptr && owner->hwnd) {
        SendMessageA(owner->hwnd, WM_SETREDRAW, 1, 0);
        SendMessageA(owner->hwnd, WM_NCPAINT, 1, 0);
      }
      if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
      return answer;
    }
    default:
      return UIW_WINDOW::Event(event);
  }
}

void PerformanceGraph::Update(const CounterTable sample, uint8_t count) {
  // Counters of two adapters are unrelated, so a difference taken across the switch would plot a
  // false rate.
  if (Dispatcher().CurrentAdapter != baselineAdapter) {
    series.Restart();
    baselineAdapter = Dispatcher().CurrentAdapter;
  }
  // sizeof is taken of the member, as `sample` is only a pointer here.
  std::memcpy(lastSample, sample, sizeof lastSample);
  series.Add(kind, sample, count);
  // Stands until Paint has the scale and puts in KB/Sec or MB/Sec.
  if (kind == GRAPH_BYTE_RATE) SetText(" B/Sec");
  RECT client{0, 0, 0, 0};
  if (hwnd) GetClientRect(hwnd, &client);
  const GraphScale scale = GraphScaleFor(kind, series.LargestShown(style, Shown()), client.bottom - client.top);
  if (!hwnd) return;
  if (scale.top != axisTop || !painted) {
    axisTop = scale.top;
    painted = true;
    InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    const UI_CELL_METRICS metrics = RegionMetrics();
    // Starts to the right of the seven cells that hold the axis numbers; these still hold while
    // top is unchanged and need no redraw.
    RECT plot{7 * metrics.cellWidth, 0, client.right, client.bottom - 2 * metrics.cellHeight + 29};
    InvalidateRect(hwnd, &plot, TRUE);
  }
}

EVENT_TYPE PerformanceGraph::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  UIW_WINDOW::DrawItem(event, ccode);
  if (auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data))
    Paint(context->dc, context->client.right - context->client.left, context->client.bottom - context->client.top);
  return 1;
}

void PerformanceGraph::Paint(HDC dc, int width, int height) {
  if (dc == nullptr) return;
  const UI_CELL_METRICS metrics = RegionMetrics();
  const int cw = metrics.cellWidth;
  const int ch = metrics.cellHeight;
  const int g = height / 20;
  // One history step is 2 * columns wide. A width of 700 with 8-pixel cells gives 644 / 14 = 46,
  // so five steps of 92 run from x 56 to 516 and leave room for the last label.
  const int columns = (width - 7 * cw) / 14;
  if (g < 2 || columns < kMinimumColumns || series.count == 0) return;

  const int axisX = 7 * cw;
  const int base = height - 2 * ch;
  DrawLine(dc, axisX, 5, axisX, base, DriveColour(kAxisColour), 2);
  DrawLine(dc, axisX, base, width - 5, base, DriveColour(kAxisColour), 2);

  const CurveFlags& shown = Shown();
  const GraphScale scale = GraphScaleFor(kind, series.LargestShown(style, shown), height);
  if (kind == GRAPH_BYTE_RATE && std::strcmp(Text(), scale.unit) != 0) SetText(scale.unit);
  // A value equal to top lands at y 9, just under the axis end at 5. With height 200 and 16-pixel
  // cells, base is 168 and this is 159; 5120 KB on a top of 10000 is then 81 pixels high, at y 87.
  const int plotHeight = height - 2 * ch - 4 - 5;
  const double unit = scale.top > 0 ? static_cast<double>(plotHeight) / static_cast<double>(scale.top) : 0.0;
  auto yOf = [&](uint64_t value) {
    return base - static_cast<int>(std::lround(static_cast<double>(value) / scale.divisor * unit));
  };
  char label[32];
  auto axisLabels = [&](int lift) {
    for (int k = 0; k <= g; ++k) {
      std::snprintf(label, sizeof label, "%5lld", static_cast<long long>(scale.step * k));
      DrawLabel(dc, 5, base - k * (plotHeight / g) - 4 - lift, label);
    }
  };

  if (style == GRAPH_LINES) {
    if (height >= 100) axisLabels(0);
    static const char* const kTimes[] = {"-10", "-8", "-6", "-4", "-2", "NOW"};
    for (int j = 0; j < 6; ++j) DrawLabel(dc, axisX + 2 * columns * j, base + 1, kTimes[j]);
    for (int i = 0; i < series.count; ++i) {
      if (!shown[static_cast<size_t>(i)]) continue;
      int x = axisX;
      for (int j = 0; j < GRAPH_HISTORY_ROWS - 1; ++j) {
        const int yOld = yOf(series.history[j][i]);
        const int yNew = yOf(series.history[j + 1][i]);
        DrawLine(dc, x + 2 * columns, yNew, x, yOld, DriveColour(i), 2);
        FillBox(dc, x + 2 * columns - 2, yNew - 2, x + 2 * columns + 3, yNew + 3, DriveColour(j));
        x += 2 * columns;
      }
    }
    return;
  }

  const int n = series.count;
  // Bar and gap are equally wide: 644 pixels for 8 drives give 644 / 18 = 35, with bars starting
  // at 91, 161 and so on.
  const int bar = (width - 7 * cw) / (2 * n + 2);
  if (height > 100) axisLabels(3);
  int x = axisX + bar;
  for (int i = 0; i < n; ++i) {
    std::snprintf(label, sizeof label, "D%d", i);
    DrawLabel(dc, x + (bar - 8) / 2, base + 1, label);
    // A hidden drive keeps its label and its place, so the other bars do not shift. The bottom
    // stops a pixel above base to leave the axis line visible.
    if (shown[static_cast<size_t>(i)])
      FillBox(dc, x, yOf(series.history[GRAPH_HISTORY_ROWS - 1][i]), x + bar, height - 2 * ch - 1, DriveColour(i));
    x += 2 * bar;
  }
}

// ---- The performance monitor frame's sample feed ----

void MdiMonitorWindow::ApplySample(const uint8_t* sample, uint8_t count) {
  if (sample == nullptr) return;
  count = std::min<uint8_t>(count, GRAPH_DRIVES);
  // The number of logical drives comes with the sample, so the selection items are set up here,
  // once, while itemsPrepared is 0: those beyond count cannot be picked, the others show their
  // curveShown flag.
  if (!itemsPrepared) {
    for (int i = 0; i < GRAPH_DRIVES; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "LOGICALDRIVE_%d", i);
      UI_WINDOW_OBJECT* item = Find(name);
      if (item == nullptr) continue;
      if (i >= count)
        item->ChangeFlags(WOF_NON_SELECTABLE, 0);
      else if (curveShown[static_cast<size_t>(i)])
        item->ChangeStatus(WOS_SELECTED, 0);
      else
        item->ChangeStatus(0, WOS_SELECTED);
    }
    itemsPrepared = 1;
    Event(UI_EVENT(S_RESELECT_CURRENT));
  }
  CounterTable copy;
  DecodeDriveStatistics(sample, copy);
  if (firstGraph != nullptr) firstGraph->Update(copy, count);
  if (secondGraph != nullptr) secondGraph->Update(copy, count);
}
