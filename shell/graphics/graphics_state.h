// The program-wide values of the drive graphics, in one object reached through
// GraphicsValues(). User-interface thread only; ResetGraphicsState puts them back.
#pragma once

struct GraphicsState {
  // The bullseye cursor is shown for the drive drag under way; each drop clears it.
  bool DriveBullseyeShown = false;
  // The same for a logical-drive drag.
  bool LogicalDriveBullseyeShown = false;
};
GraphicsState& GraphicsValues();
void ResetGraphicsState();
