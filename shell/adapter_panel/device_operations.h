// What the ends of some device requests do to the views (the engine calls them through its
// user interface): a drive that became a hot spare, and a tape operation that ended.
#pragma once

#include "platform/kit/window_object.h"

class DeviceItem;

// The item's entry takes DEV_HOTSPARE, its label is made again from its kind's caption, its
// row in the main window's list of its channel takes the label and is redrawn, and the main
// window's configuration is marked modified. A null item, or one without a panel, does nothing.
void ShowDeviceAsHotspare(DeviceItem* item);
// A rewind, erase or eject ended: the item's tape-operation flag is cleared, the state saved
// at its start goes back into the entry, and its row takes the item's caption again and is
// redrawn. The row is looked up afresh: the one the request was given (`row`) may have been
// made again by a re-read meanwhile, so it is never read.
void RestoreDeviceAfterOperation(DeviceItem* item, UI_WINDOW_OBJECT* row);
