/*
 * Draws arrays and the logical drives on them in two steps: ComputeDiagram turns the free-space
 * table into pixel rectangles without touching a device context, and PaintLogicalDriveDiagram
 * calls it and draws the result. Bands and boxes share one scale, sectorsPerPixel, so a box lies
 * beside the part of the column it occupies. Spans are walked array by array, and a span with the
 * same drive number as the one before it continues that drive's box. Painting keeps this order,
 * because a continued box replaces the caption of the box before it.
 */
#include "windows/logical_drives/diagram_painter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"

namespace {

// Arrays 0-7: blue, green, cyan, red, magenta, brown, light grey, dark grey.
constexpr int kArrayColours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kTotalHeight = 320;

// The cap of 1280 pixels (4 * 320) keeps the cast to int in range even when a span's numbers run
// far past its array. perPixel must not be 0; ComputeDiagram passes at least 1.
int Pixels(uint64_t sectors, uint64_t perPixel) {
  return static_cast<int>(std::min<uint64_t>(sectors / perPixel, 4 * kTotalHeight));
}

}  // namespace

DiagramGeometry ComputeDiagram(const DiagramInput& input, const DiagramLayout& layout) {
  DiagramGeometry g;
  if (!input.space) return g;
  const int arrays = std::clamp(input.arrayCount, 0, static_cast<int>(kMaxArrays));
  uint64_t total = 0;
  for (int a = 0; a < arrays; ++a) {
    const ArrayFreeSpace& s = (*input.space)[static_cast<size_t>(a)];
    total += static_cast<uint64_t>(s.memberCount) * s.sectorsPerMember;
  }
  // The division rounds down, so the column can grow past 320 pixels: 1,000,000 sectors give 3125
  // a pixel and exactly 320 pixels, but 639 sectors give 1 a pixel and 639 pixels.
  g.sectorsPerPixel = std::max<uint64_t>(1, total / kTotalHeight);

  int y = input.top + 30;
  int previousBottom = 0;
  bool havePrevious = false;
  uint32_t previousDrive = 0;
  uint64_t size = 0;
  for (int a = 0; a < arrays; ++a) {
    const ArrayFreeSpace& s = (*input.space)[static_cast<size_t>(a)];
    const uint64_t members = s.memberCount;
    const int height = Pixels(members * s.sectorsPerMember, g.sectorsPerPixel);
    g.bands.push_back({a, input.right - layout.columnLeft, y, input.right - layout.columnRight, y + height});
    const int used = std::min<int>(s.usedSpans, kMaxLogicalDrives);
    for (int i = 0; i < used; ++i) {
      const uint32_t drive = s.logicalDrive[static_cast<size_t>(i)];
      // The comparison is with the span just before, across an array border too. A continued box
      // starts at the previous bottom rather than at its own start block, so the pieces touch.
      const bool continued = havePrevious && drive == previousDrive;
      const int top = continued ? previousBottom
                                : y + Pixels(members * s.startBlock[static_cast<size_t>(i)], g.sectorsPerPixel);
      const int bottom = top + Pixels(members * s.sectors[static_cast<size_t>(i)], g.sectorsPerPixel);
      if (!continued) size = 0;
      // One member's share is left out at levels other than 0: four members at RAID 5 count as
      // three, two at RAID 1 as one. The test for members > 0 stops the unsigned subtraction from
      // wrapping.
      const uint64_t dataMembers = s.raidLevel[static_cast<size_t>(i)] != 0 && members > 0 ? members - 1 : members;
      // The sum runs on over continued spans, so the last piece of a drive carries its whole size.
      // Each span is rounded down to whole MB before it is added.
      size += dataMembers * s.sectors[static_cast<size_t>(i)] / kSectorsPerMB;
      g.boxes.push_back({drive, input.right - layout.boxLeft, top, input.right - layout.boxRight, bottom, size, continued});
      g.newest = std::max<int>(g.newest, static_cast<int>(drive));
      previousDrive = drive;
      previousBottom = bottom;
      havePrevious = true;
    }
    y += height;
  }
  return g;
}

void PaintLogicalDriveDiagram(HDC dc, WindowsDisplay* display, const DiagramInput& input, const DiagramLayout& layout) {
  if (!dc) return;
  const DiagramGeometry g = ComputeDiagram(input, layout);
  // With no display a null font goes in and null comes back, which is why the restore at the end
  // tests font.
  HGDIOBJ font = SelectObject(dc, display ? display->Font(0) : nullptr);
  const COLORREF oldColour = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  SIZE line{0, 16};
  // A sample caption of 14 characters sets the width of the white margin left of the boxes; {0,
  // 16} stands if the measurement fails.
  GetTextExtentPoint32A(dc, "LD 0 (00000MB)", 14, &line);
  const int lineHeight = std::max<int>(1, line.cy);

  // The strip of the boxes and the captions left of it start white.
  const int stripLeft = input.right - layout.boxLeft;
  const int stripRight = input.right - layout.boxRight;
  const int bottom = g.bands.empty() ? input.top + 30 : g.bands.back().bottom;
  kitdraw::Fill(dc, RECT{stripLeft - line.cx - 4, input.top + 30 - lineHeight, stripRight, bottom + lineHeight}, RGB(255, 255, 255));

  for (const DiagramBand& band : g.bands) {
    const COLORREF colour = WindowsDisplay::Colour(kArrayColours[band.array % 8]);
    kitdraw::Fill(dc, RECT{band.left, band.top, band.right, band.bottom}, colour);
    const ArrayFreeSpace& s = (*input.space)[static_cast<size_t>(band.array)];
    const int members = static_cast<int>(std::max<uint32_t>(1, std::min<uint32_t>(s.memberCount, kMaxColumns)));
    // The last sub-column takes the rounding remainder: 100 pixels over three members become 33,
    // 33 and 34.
    const int width = (band.right - band.left) / members;
    const COLORREF edge = layout.outlineMembersInBandColour ? colour : WindowsDisplay::Colour(0);
    for (int m = 0; m < members; ++m) {
      const int left = band.left + m * width;
      const int right = m == members - 1 ? band.right : left + width;
      kitdraw::Frame(dc, RECT{left, band.top, right, band.bottom}, m == 0 && layout.outlineMembersInBandColour ? colour : edge);
    }
    if (band.bottom - band.top > lineHeight) {
      char text[16];
      std::snprintf(text, sizeof text, "A%d", band.array + 1);
      SetTextColor(dc, WindowsDisplay::Colour(0));
      TextOutA(dc, input.right - layout.arrayLabel, band.top + (band.bottom - band.top - lineHeight) / 2, text,
               static_cast<int>(std::strlen(text)));
    }
  }

  const DiagramBox* previous = nullptr;
  for (const DiagramBox& box : g.boxes) {
    const bool white = input.highlightNewest && static_cast<int>(box.logicalDrive) == g.newest;
    if (box.continued && previous) {
      // The caption of the box it continues is written again for the whole box.
      kitdraw::Fill(dc, RECT{box.left - line.cx - 4, previous->top, box.left - 1, previous->bottom}, RGB(255, 255, 255));
    }
    // A continued piece measures its caption from the top of the piece before it, so the text is
    // placed by their joint height.
    const int top = box.continued && previous ? previous->top : box.top;
    const int captionTop = box.continued && previous ? top : box.top;
    kitdraw::Fill(dc, RECT{box.left, box.top, box.right, box.bottom}, white ? RGB(255, 255, 255) : WindowsDisplay::Colour(8));
    kitdraw::Frame(dc, RECT{box.left, box.top, box.right, box.bottom}, WindowsDisplay::Colour(0));
    const int height = box.bottom - captionTop;
    if (height > 2 * lineHeight + 2) {
      char first[40], second[40] = "";
      std::snprintf(first, sizeof first, "LD %u (%lluMB)", box.logicalDrive + 1, static_cast<unsigned long long>(box.sizeMB));
      if (input.label) input.label(box.logicalDrive, second, sizeof second);
      SetTextColor(dc, WindowsDisplay::Colour(0));
      SIZE a{0, 0}, b{0, 0};
      GetTextExtentPoint32A(dc, first, static_cast<int>(std::strlen(first)), &a);
      GetTextExtentPoint32A(dc, second, static_cast<int>(std::strlen(second)), &b);
      const int y = captionTop + height / 4;
      TextOutA(dc, box.left - 4 - a.cx, y, first, static_cast<int>(std::strlen(first)));
      TextOutA(dc, box.left - 4 - b.cx, y + lineHeight, second, static_cast<int>(std::strlen(second)));
    }
    // A stroke joins the box's bottom to the column.
    kitdraw::Line(dc, box.right, box.bottom - 1, input.right - layout.columnLeft, box.bottom - 1, WindowsDisplay::Colour(0));
    // The first drive has no box above it whose bottom stroke would mark its top, so it gets a top
    // stroke as well.
    if (box.logicalDrive == 0 && !box.continued)
      kitdraw::Line(dc, box.right, box.top, input.right - layout.columnLeft, box.top, WindowsDisplay::Colour(0));
    previous = &box;
  }
  kitdraw::Line(dc, stripRight, input.top + 30, stripRight, bottom, WindowsDisplay::Colour(0));
  SetTextColor(dc, oldColour);
  if (font) SelectObject(dc, font);
}
