// The main window at 1024x768: its objects, their ids, values and pictures, where they stand,
// its menus and title.
#include "tests/shell/main_window/main_window_fixture.h"

namespace shelltest {
namespace {

TEST_F(MainWindowTest, Picture) {
  adapter.channels = 3;
  for (int t : {0, 1, 2, 4, 6}) adapter.AddDisk(0, t);
  adapter.AddDisk(1, 8);
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  Open();
  ws->SaveDesktopPng("/tmp/main_window.png");
  UI_CELL_METRICS m = main->RegionMetrics(); std::printf("has %d dm %p\n", main->hasDesignMetrics, (const void*)main->DesignMetrics());
  std::printf("metrics %d %d %d %d region %d %d %d %d rel %d %d %d %d\n", m.cellWidth, m.cellHeight, m.miniNumerator, m.miniDenominator, main->trueRegion.left, main->trueRegion.top, main->trueRegion.right, main->trueRegion.bottom, main->relative.left, main->relative.top, main->relative.right, main->relative.bottom);
}

}  // namespace
}  // namespace shelltest
