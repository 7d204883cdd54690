// What the commands ask before they start work: does a long operation of this program keep a
// drive or logical drive busy, does the panel show logical drives that are not written yet.
#pragma once

class AdapterWindow;
class DeviceItem;
class MainWindow;

// 1 when, on the main window's panel, a device item of a channel in use has its rebuild
// running (and not only found running by a re-read), its format or diagnostics running, or a
// rewind, eject or erase; or
// a logical-drive icon has a check, an initialization or a reconstruction requested or
// running. 0 otherwise, and 0 without a main window or panel.
int HasPendingWork(const MainWindow* main);
// 1 when the adapter image and the display image hold different logical-drive counts (the
// display holds logical drives not written); else 0, and 0 without a panel.
int ConfigurationChanged(const MainWindow* main);
// 1 when the item's drive belongs to a logical drive of the display image whose icon is busy
// (LogicalDriveIconBusy); 0 when it belongs to none or to one that is idle.
int IsLogicalDriveBusy(const AdapterWindow* panel, const DeviceItem* item);
