// The diagram of arrays and logical drives that the logical-drive creation window and the
// configuration preview draw in their right part: the arrays stacked as a column of coloured
// bands (one sub-column per member), all of them together about 320 pixels high, and beside
// it the logical drives laid on them as boxes, a logical drive over several arrays as one
// growing box. Sums are 64-bit; a scale of at least one sector a pixel and guarded member
// counts keep an empty or tiny configuration from dividing by zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/config/config_arithmetic.h"
#include "platform/win32/gdi.h"

class WindowsDisplay;

// Offsets from the right edge of the region, in pixels.
struct DiagramLayout {
  int columnLeft;   // the array column: right - columnLeft ..
  int columnRight;  //                   right - columnRight
  int boxLeft;      // the logical-drive boxes: right - boxLeft ..
  int boxRight;     //                          right - boxRight
  int arrayLabel;   // "A%d" at right - arrayLabel
  bool outlineMembersInBandColour;
};
constexpr DiagramLayout kCreationDiagram{160, 60, 210, 164, 54, false};
constexpr DiagramLayout kPreviewDiagram{150, 50, 200, 154, 44, true};

struct DiagramInput {
  const ArrayFreeSpaceTable* space = nullptr;
  int arrayCount = 0;
  int right = 0;  // the region's right edge
  int top = 0;    // the region's top; the column starts 30 below
  bool highlightNewest = false;  // the highest logical drive's boxes white
  // The second caption line of logical drive `drive` ("(R-%d %s)").
  std::function<void(uint32_t drive, char* out, size_t size)> label;
};

struct DiagramBand {
  int array;
  int left, top, right, bottom;
};
struct DiagramBox {
  uint32_t logicalDrive;
  int left, top, right, bottom;
  uint64_t sizeMB;   // the logical drive's size so far
  bool continued;    // the box goes on from the previous array's
};
struct DiagramGeometry {
  uint64_t sectorsPerPixel = 1;
  std::vector<DiagramBand> bands;
  std::vector<DiagramBox> boxes;
  int newest = -1;  // the highest logical drive with a box
};

DiagramGeometry ComputeDiagram(const DiagramInput& input, const DiagramLayout& layout);
void PaintLogicalDriveDiagram(HDC dc, WindowsDisplay* display, const DiagramInput& input, const DiagramLayout& layout);
