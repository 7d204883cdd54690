/*
 * Shows one array of the panel's shown table with its members, and deletes the last array once the
 * user has confirmed. Both windows are filled by the same helper, which takes sizes from the
 * display image and asks each valid member for its vendor. Deleting returns the members to ready
 * in the display image and the panel's items, empties the record, and then copies the shown table
 * over the edit table so that the two agree. The in-use test is the gate before any of this.
 */
#include "windows/properties/array_properties.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/config_arithmetic.h"
#include "engine/requests/adapter_queries.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "windows/properties/property_window_frame.h"

namespace {

constexpr ULONG_PTR kArrayHelpContext = 33;
constexpr ULONG_PTR kDeleteArrayHelpContext = 32;
constexpr int kRowNothingConfigured = 12;
constexpr int kRowConfirmDelete = 21;
constexpr int kRowArrayInUse = 24;
constexpr int kRowArrayInUseSecond = 25;

// The parameters are unsigned, so a negative number stored in a record becomes a huge one and
// fails the same comparison.
bool ValidMember(uint32_t channel, uint32_t target) { return channel < kMaxChannels && target < kTargetsPerChannel; }

// The vendor of a member as its identify command answers it ("--------" when it does not).
std::string MemberVendor(int channel, int target) {
  uint8_t text[DEVICE_INQUIRY_TEXT_SIZE] = {};
  ReadDeviceInquiryText(channel, target, text);
  // Nine zeroed bytes take eight characters, so the last one always ends the string. The eight are
  // copied from offset 13 of the inquiry text.
  char vendor[9] = {};
  std::memcpy(vendor, text + 13, 8);
  return vendor;
}

void FillArray(UIW_WINDOW* window, AdapterWindow* panel, const ArrayRecord& array, int number) {
  char text[96];
  std::snprintf(text, sizeof text, "Array %d", number + 1);
  ShowValue(window, "ARRAY_NO", text);
  // Sizes are kept in sectors, 2048 to the MB, so shifting by 11 converts them: 4194304 sectors
  // are shown as 2048 MB.
  std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(array.size >> 11));
  ShowValue(window, "ARRAY_SIZE", text);
  const uint32_t members = std::min<uint32_t>(array.memberCount, kMaxColumns);
  ShowValue(window, "STRIPE_NO", std::to_string(members));
  std::vector<std::string> lines;
  for (uint32_t m = 0; m < members; ++m) {
    const uint32_t channel = array.channel[m];
    const uint32_t target = array.target[m];
    // A member with an impossible address would index outside the device table, so it gets no row.
    // It still counts in STRIPE_NO, which can therefore be larger than the number of rows.
    if (!ValidMember(channel, target)) continue;
    const DeviceEntry& device = panel->DisplayImage().devices[static_cast<size_t>(DeviceIndex(
        static_cast<int>(channel), static_cast<int>(target)))];
    // The vendor is asked from the device for each row, so every refill of the window queries all
    // valid members again.
    std::snprintf(text, sizeof text, " Channel - %u Target - %u Size - %luMB Vendor - %s", channel + 1, target,
                  static_cast<unsigned long>(device.size >> 11),
                  MemberVendor(static_cast<int>(channel), static_cast<int>(target)).c_str());
    lines.emplace_back(text);
  }
  FillListRows(window, "ARRAY_LIST", lines);
}

// Help is opened for the main window when the panel has one, and otherwise for the property window
// itself.
void Help(AdapterWindow* panel, UIW_WINDOW* window, ULONG_PTR context) {
  UIW_WINDOW* main = panel->Host() ? panel->Host()->Window() : nullptr;
  WinHelpA(main ? main->hwnd : window->hwnd, "RAID.HLP", HELP_CONTEXT, context);
}

// A kind outside 0 to 5 is labelled "EMPTY", so a stray value never indexes past the table.
const char* KindLabel(int kind) {
  static constexpr const char* kLabels[] = {"EMPTY", "READY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"};
  return kind >= 0 && kind < 6 ? kLabels[kind] : "EMPTY";
}
// Runs parallel to the labels and must keep their order; only kind 1 differs, "RDY" here against
// "READY" there.
const char* KindBitmap(int kind) {
  static constexpr const char* kBitmaps[] = {"EMPTY", "RDY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"};
  return kind >= 0 && kind < 6 ? kBitmaps[kind] : "EMPTY";
}

}  // namespace

void ShowArrayProperties(AdapterWindow* panel, int array) {
  if (panel == nullptr) return;
  ArrayTable& arrays = panel->ShownArrays();
  const int count = static_cast<int>(std::min<uint32_t>(arrays.count, kMaxArrays));
  // Without a host there is nowhere to show the message; the range check below then returns, as no
  // index is below a count of 0.
  if (count == 0 && panel->Host()) {
    panel->Host()->ShowMessageRows(kRowNothingConfigured, -1, 0);
    return;
  }
  if (array < 0 || array >= count) return;
  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~ARRAY_PROPERTIES");
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_PREVIOUS, EV_NEXT, KE_HELP};
  int a = array;
  for (;;) {
    // The record is looked up again on each pass, because Previous and Next change `a`.
    const ArrayRecord& record = arrays.arrays[static_cast<size_t>(a)];
    FillArray(window, panel, record, a);
    char bitmap[16];
    // The picture's name carries the member count, held to kMaxColumns: three members give
    // "ARRAY3".
    std::snprintf(bitmap, sizeof bitmap, "ARRAY%u", std::min<uint32_t>(record.memberCount, kMaxColumns));
    ShowPicture(window, "ARRAYNUM", bitmap);
    if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
    const EVENT_TYPE code = RunModal(window, kCodes, 4);
    // Previous on the first array and Next on the last match no branch that changes anything, so
    // the same array is simply filled again. A code of -1 ends the loop just as EV_OK does.
    if (code == EV_PREVIOUS && a > 0) --a;
    else if (code == EV_NEXT && a < count - 1) ++a;
    else if (code == KE_HELP) Help(panel, window, kArrayHelpContext);
    else if (code == EV_OK || code == -1) break;
  }
  EndPropertyWindow(window);
}

int ShowDeleteArrayWindow(AdapterWindow* panel) {
  if (panel == nullptr || panel->ArrayCount() == 0) return 0;
  // Only the last array can be deleted, so the numbers of the arrays before it stay valid and the
  // table needs no closing up.
  const int a = panel->ArrayCount() - 1;
  if (panel->IsArrayInUse(a) == 1) {
    ShowMessageRows(panel, kRowArrayInUse, kRowArrayInUseSecond);
    return 0;
  }
  ArrayTable& shown = panel->ShownArrays();
  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~DELETE_ARRAY");
  // Channels are shown 1-based here as in every other window.
  FillArray(window, panel, shown.arrays[static_cast<size_t>(a)], a);
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL, KE_HELP};
  EVENT_TYPE code;
  for (;;) {
    code = RunModal(window, kCodes, 3);
    if (code != KE_HELP) break;
    Help(panel, window, kDeleteArrayHelpContext);
  }
  if (code != EV_OK) {
    EndPropertyWindow(window);
    return 0;
  }
  // The question is asked while the window is still open, and the window is ended before the
  // answer is acted on. Nothing has been changed up to this point, so leaving on any answer but
  // EV_OK needs no undoing.
  const int answer = ShowMessageRows(panel, kRowConfirmDelete, -1, EV_CANCEL);
  EndPropertyWindow(window);
  if (answer != EV_OK) return 0;

  ArrayRecord& record = shown.arrays[static_cast<size_t>(a)];
  const uint32_t members = std::min<uint32_t>(record.memberCount, kMaxColumns);
  for (uint32_t m = 0; m < members; ++m) {
    if (ValidMember(record.channel[m], record.target[m])) {
      const int channel = static_cast<int>(record.channel[m]);
      const int target = static_cast<int>(record.target[m]);
      DeviceEntry& device = panel->DisplayImage().devices[static_cast<size_t>(DeviceIndex(channel, target))];
      DeviceItem* item = panel->Item(channel, target);
      // The item's kind is preferred and written back to the device entry; the entry's own kind
      // serves only when the panel has no item at this address.
      const int kind = item != nullptr ? item->kind : device.kind;
      device.kind = static_cast<uint8_t>(kind);
      device.flag = 2;
      device.state = DEV_READY;
      if (item != nullptr) {
        item->SetLabel(KindLabel(kind));
        item->SetBitmapName(KindBitmap(kind));
      }
    }
    // Cleared for members with an invalid address too, so the freed record keeps no old addresses.
    record.channel[m] = 0;
    record.target[m] = 0;
  }
  record.memberCount = 0;
  record.size = 0;
  if (shown.count > 0) --shown.count;
  // The logical-drive count is saved around UpdateCounts and put back, so deleting an array leaves
  // that count as it was.
  const int logicalDrives = panel->LogicalDriveCount();
  panel->UpdateCounts();
  panel->SetLogicalDriveCount(logicalDrives);
  // Copied last, when count and record are final; an earlier copy would leave the deleted array in
  // the edit table.
  panel->EditArrays() = shown;
  return 1;
}

// An array outside the table counts as free. Otherwise the free-space computation decides: one
// used span is enough to make the array in use.
int AdapterWindow::IsArrayInUse(int array) {
  if (array < 0 || array >= kMaxArrays) return 0;
  ArrayFreeSpaceTable space{};
  // An image that cannot be checked keeps its arrays: nothing is deleted on a guess.
  if (ComputeArrayFreeSpace(displayImage_, shownArrays_, space) != ConfigStatus::kOk) return 1;
  return space[static_cast<size_t>(array)].usedSpans > 0 ? 1 : 0;
}
