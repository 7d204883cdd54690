// The performance graphs' arithmetic: rates from counter deltas (baseline, wrap), the axis
// and its divisor, and what a graph paints on a memory bitmap.
#include "windows/performance/performance_graph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/kit/display.h"
#include "platform/win32/gdi.h"
#include "windows/progress/mdi_monitor_window.h"

namespace {

// A sample with `commands` writes of `blocks` blocks in total on drive `drive`.
void Put(CounterTable table, int drive, uint32_t commands, uint32_t blocks) {
  // The third index drops out here: row 1 holds a drive's command total and row 3 its block total.
  // Both are running totals like the driver's, so a second call replaces the numbers instead of
  // adding to them.
  table[1][drive] = commands;
  table[3][drive] = blocks;
}

TEST(GraphSeries, TheFirstSampleSetsTheBaselineThenRatesArePerSecond) {
  CounterTable sample = {};
  Put(sample, 0, 1000, 64000);  // since the driver started
  GraphSeries io, bytes;
  // The last argument is the number of drives, not a time. The expected rates here come from
  // dividing a delta by a fixed two seconds.
  io.Add(GRAPH_IO_RATE, sample, 2);
  bytes.Add(GRAPH_BYTE_RATE, sample, 2);
  EXPECT_EQ(io.history[5][0], 0u);
  EXPECT_EQ(bytes.history[5][0], 0u);

  // The I/O rate is 40 / 2 = 20. The byte rate is 40 * 128 = 5120 blocks of 512 bytes over 2
  // seconds, which is 1310720.
  Put(sample, 0, 1000 + 40, 64000 + 40 * 128);  // 40 writes of 128 blocks in 2 seconds
  io.Add(GRAPH_IO_RATE, sample, 2);
  bytes.Add(GRAPH_BYTE_RATE, sample, 2);
  EXPECT_EQ(io.history[5][0], 20u);
  EXPECT_EQ(bytes.history[5][0], 40ull * 128 * 512 / 2);
  EXPECT_EQ(io.history[5][1], 0u);
  // Row 5 is the newest sample and row 4 the one before it, here the baseline's 0.
  EXPECT_EQ(io.history[4][0], 0u) << "the older row moved down";

  // Restart (another adapter or server): the next sample is a baseline again.
  io.Restart();
  // Measured against the previous total of 1040, this would plot (5000 - 1040) / 2 = 1980. The 0
  // shows that Restart forgot that total.
  Put(sample, 0, 5000, 0);
  io.Add(GRAPH_IO_RATE, sample, 2);
  EXPECT_EQ(io.history[5][0], 0u);
}

TEST(GraphSeries, AWrappedCounterIsOneSmallStepAndLargeRatesKeepTheirHighBits) {
  CounterTable sample = {};
  Put(sample, 0, 0xFFFFFFF0u, 0xFFFFFF00u);
  GraphSeries io, bytes;
  io.Add(GRAPH_IO_RATE, sample, 1);
  bytes.Add(GRAPH_BYTE_RATE, sample, 1);
  // Unsigned subtraction carries the delta across the wrap: 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32,
  // and over two seconds that gives 0x10. The blocks give 0x01000000 * 512 / 2 = 0x100000000, one
  // more than 32 bits can hold, so the history has to be 64 bits wide.
  Put(sample, 0, 0x10, 0x00FFFF00u);  // 0x20 commands, 0x01000000 blocks later
  io.Add(GRAPH_IO_RATE, sample, 1);
  bytes.Add(GRAPH_BYTE_RATE, sample, 1);
  EXPECT_EQ(io.history[5][0], 0x10u);
  EXPECT_EQ(bytes.history[5][0], 0x01000000ull * 256) << "8 GB/s does not fit 32 bits";
}

TEST(GraphSeries, TheCountIsClampedAndHiddenDrivesStayOutOfTheLargest) {
  CounterTable sample = {};
  GraphSeries io;
  // Asking for 200 drives leaves 8, the number of curve flags. This all-zero sample is also the
  // baseline for the rates of 50 and 5 below.
  io.Add(GRAPH_IO_RATE, sample, 200);
  EXPECT_EQ(io.count, 8);
  Put(sample, 0, 100, 0);
  Put(sample, 1, 10, 0);
  io.Add(GRAPH_IO_RATE, sample, 2);
  CurveFlags shown = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(io.LargestShown(GRAPH_BARS, shown), 50u);
  shown[0] = 0;
  EXPECT_EQ(io.LargestShown(GRAPH_BARS, shown), 5u);
  // Bars plot the newest row alone, so their largest value falls to 0. Lines plot the older rows
  // too, where drive 1 still has its 5; drive 0's 50 is in the same row but stays hidden.
  io.Add(GRAPH_IO_RATE, sample, 2);  // no new commands: the newest row is 0, the history is not
  EXPECT_EQ(io.LargestShown(GRAPH_BARS, shown), 0u);
  EXPECT_EQ(io.LargestShown(GRAPH_LINES, shown), 5u);
}

TEST(GraphScale, TheAxisRoundsUpToTenHundredOrThousandAndSharesItsDivisor) {
  // A step below 10 becomes 10, one below 100 becomes 100 and one below 1000 becomes 1000; larger
  // steps are kept. The limits are exclusive, so 10 itself already goes up to 100. Zero and
  // negative steps also give 10, which keeps the axis from having no height.
  EXPECT_EQ(RoundAxisStep(0), 10);
  EXPECT_EQ(RoundAxisStep(-3), 10);
  EXPECT_EQ(RoundAxisStep(9), 10);
  EXPECT_EQ(RoundAxisStep(10), 100);
  EXPECT_EQ(RoundAxisStep(999), 1000);
  EXPECT_EQ(RoundAxisStep(4321), 4321);

  // The top is the rounded step times the grid count. For 9216 KB/s that is 9216 / 10 = 921,
  // rounded to 1000, so the top is 10000, and the unit is still KB/Sec. At a height of 39 a single
  // grid step remains: 50 rounds to 100.
  struct Case {
    int kind;
    uint64_t largest;
    int height;
    int grid;
    int64_t top;
    const char* unit;
  } cases[] = {
      {GRAPH_IO_RATE, 50, 200, 10, 100, "IO/Sec"},                 // step 5 -> 10
      {GRAPH_IO_RATE, 5000, 200, 10, 10000, "IO/Sec"},             // step 500 -> 1000
      {GRAPH_IO_RATE, 50000, 200, 10, 50000, "IO/Sec"},            // step 5000 stays
      {GRAPH_BYTE_RATE, 512 * 1024, 200, 10, 1000, "KB/Sec"},      // 512 KB/s
      {GRAPH_BYTE_RATE, 9216ull * 1024, 200, 10, 10000, "KB/Sec"},
      {GRAPH_BYTE_RATE, 100ull << 20, 200, 10, 1000, "MB/Sec"},    // 100 MB/s: step 10 -> 100
      {GRAPH_IO_RATE, 50, 39, 1, 100, "IO/Sec"},
  };
  for (const Case& c : cases) {
    GraphScale s = GraphScaleFor(c.kind, c.largest, c.height);
    EXPECT_EQ(s.grid, c.grid) << c.largest;
    EXPECT_EQ(s.top, c.top) << c.largest;
    EXPECT_STREQ(s.unit, c.unit) << c.largest;
  }
  // The divisor goes with the chosen unit, so 100 << 20 bytes per second reads as 100 on the
  // MB/Sec axis.
  EXPECT_EQ(GraphScaleFor(GRAPH_BYTE_RATE, 100ull << 20, 200).divisor, 1024.0 * 1024.0);
}

class GraphPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 400, 300);
    SelectObject(dc, bitmap);
    Clear();
  }
  void TearDown() override {
    // The device context goes first because GDI does not delete a bitmap that is still selected
    // into one.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Clear() {
    RECT all{0, 0, 400, 300};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Counts exact colour matches, so the background and the other drives' bars add nothing.
  int CountColour(COLORREF colour, int width = 400, int height = 300) {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += GetPixel(dc, x, y) == colour;
    return n;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
};

TEST_F(GraphPaintTest, BarsOfShownDrivesOnlyAndNothingInATooSmallGraph) {
  PerformanceGraph graph(GRAPH_IO_RATE, "", nullptr);
  CounterTable sample = {};
  // The zero sample is the baseline; without it the 400 commands below would become the baseline
  // and plot as 0.
  graph.Update(sample, 2);
  Put(sample, 0, 400, 0);  // 200 I/O per second on drive 0
  graph.Update(sample, 2);
  graph.Paint(dc, 400, 300);
  // Drive n is drawn in display colour n + 1.
  const COLORREF d0 = WindowsDisplay::Colour(1), d1 = WindowsDisplay::Colour(2);
  const int d0Pixels = CountColour(d0);
  EXPECT_GT(d0Pixels, 1000) << "drive 0's bar";
  EXPECT_EQ(CountColour(d1), 0) << "drive 1 plots 0: no bar";

  Clear();
  graph.Paint(dc, 400, 39);
  EXPECT_EQ(CountColour(d0), 0) << "under 40 pixels the graph is blank";
  Clear();
  // The width is 84: 7 * 8 = 56 pixels lie left of the plot, and the remaining 28 hold two columns
  // of 14.
  graph.Paint(dc, 7 * 8 + 14 * 2, 300);
  EXPECT_EQ(CountColour(d0), 0) << "fewer than 3 columns: blank";
}

TEST_F(GraphPaintTest, AHiddenDriveKeepsItsSlotEmptyAndStaysOutOfTheScale) {
  MdiMonitorWindow frame("", "PERFORMANCE MONITOR", 1);
  PerformanceGraph graph(GRAPH_IO_RATE, "", &frame);
  CounterTable sample = {};
  graph.Update(sample, 2);
  Put(sample, 0, 40000, 0);  // drive 0 far above drive 1
  Put(sample, 1, 40, 0);
  graph.Update(sample, 2);
  graph.Paint(dc, 400, 300);
  const COLORREF d0 = WindowsDisplay::Colour(1), d1 = WindowsDisplay::Colour(2);
  // With drive 0 at 20000 per second on the same axis, drive 1's 20 is hardly visible. This count
  // is what the second painting is compared with.
  const int d1Beside = CountColour(d1);
  // The flag is read when painting: no new sample is added between the two pictures.
  frame.curveShown[0] = 0;
  Clear();
  graph.Paint(dc, 400, 300);
  EXPECT_EQ(CountColour(d0), 0) << "no bar for the hidden drive";
  EXPECT_GT(CountColour(d1), d1Beside) << "drive 1 alone sets the scale: its bar grows";
  // Its slot stays: drive 1's bar starts where it did.
  int firstColumn = -1;
  // Scans column by column, so the first match is the bar's left edge. The break leaves the inner
  // loop and the outer condition then ends the search.
  for (int x = 0; x < 400 && firstColumn < 0; ++x)
    for (int y = 0; y < 300; ++y)
      if (GetPixel(dc, x, y) == d1) {
        firstColumn = x;
        break;
      }
  // Two drives need 2 * 2 + 2 = 6 bar widths, and 344 / 6 gives 57. Drive 1 starts after the 56
  // pixel margin, one bar of space and drive 0's slot of two bars: 56 + 57 + 114 = 227.
  const int bar = (400 - 7 * 8) / (2 * 2 + 2);
  EXPECT_NEAR(firstColumn, 7 * 8 + bar + 2 * bar, 1);
}

TEST_F(GraphPaintTest, TheBytesGraphTitlesFollowItsSamplesAndLinesDrawTheHistory) {
  PerformanceGraph graph(GRAPH_BYTE_RATE, "", nullptr);
  EXPECT_STREQ(graph.Text(), "MB/Sec");
  CounterTable sample = {};
  graph.Update(sample, 1);
  EXPECT_STREQ(graph.Text(), " B/Sec");
  // 2048 blocks * 512 bytes / 2 seconds = 524288 bytes per second, which moves the title from
  // bytes to KB.
  Put(sample, 0, 10, 2048);  // 512 KB/s
  graph.Update(sample, 1);
  graph.Paint(dc, 400, 300);
  EXPECT_STREQ(graph.Text(), "KB/Sec");
  Put(sample, 0, 20, 2048 + 400000);  // about 98 MB/s
  graph.Update(sample, 1);
  // The event of the graph's own kind switches it from bars to lines.
  graph.Event(UI_EVENT(EV_GRAPH_BYTE_RATE));
  EXPECT_EQ(graph.style, GRAPH_LINES);
  Clear();
  graph.Paint(dc, 400, 300);
  EXPECT_STREQ(graph.Text(), "MB/Sec");
  EXPECT_GT(CountColour(WindowsDisplay::Colour(1)), 20) << "drive 0's line";
}

}  // namespace
