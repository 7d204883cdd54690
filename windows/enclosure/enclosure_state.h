// The enclosure view's program-wide values, in one object reached through EnclosureValues().
// User-interface thread only. ResetEnclosureState puts them back (tests).
#pragma once

#include <array>

class EnclosureStatus;
class EnclosureWindow;

struct EnclosureState {
  // The view on screen, from its construction to its destruction; a second one is not built.
  EnclosureWindow* OpenView = nullptr;
  // The open view's record of each channel (EnclosureStatusTable()).
  std::array<EnclosureStatus*, 3> StatusTable{};
};

EnclosureState& EnclosureValues();
// Deletes the records left in the table and forgets the view (which is not deleted).
void ResetEnclosureState();
