// The whole program over the embedded machine that a previous run left with a RAID 5 over
// channel 0 targets 0-2: the base of the tests that drive the main window against it.
#pragma once

#include <functional>
#include <string>

#include "engine/requests/completion_callbacks.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "tests/shell/startup/startup_fixture.h"

namespace shelltest {

class Raid5MachineTest : public StartupTest {
protected:
  // How often `what` stands in `text` (a log's lines, say).
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // One request run to its end on `queue`; its status.
  static int32_t Request(RequestQueue& queue, int32_t code, void* data) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.Enqueue(code, 0, StoreRequestStatus, &block);
    return block.status;
  }
  // The machine gets the RAID 5, members of `memberSectors` each; `edit` may change the image
  // before it is written and `withMachine` run on the machine before the session ends.
  void WriteRaid5(uint32_t memberSectors, const std::function<void(ConfigImage&)>& edit = {},
                  const std::function<void(EmbeddedMachine&)>& withMachine = {}) {
    std::string error;
    auto machine = StartEmbeddedMachine(machineFolder, &error);
    ASSERT_TRUE(machine) << error;
    Sessions().AllAccessPasswordAccepted = true;
    RequestQueue queue;
    ASSERT_EQ(Request(queue, REQ_LOGIN, nullptr), 0);
    uint8_t channels[2] = {};
    ASSERT_EQ(Request(queue, REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    ConfigImage image;
    ASSERT_EQ(Request(queue, REQ_READ_CONFIG, &image), 0);
    LogicalDriveEntry& drive = image.logicalDrives[0];
    drive.raidLevel = 5;
    drive.stripeCode = 8;
    drive.columns = 3;
    for (int c = 0; c < 3; ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, memberSectors};
      image.devices[c] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, memberSectors};
    }
    image.logicalDriveCount = 1;
    if (edit) edit(image);
    ASSERT_EQ(Request(queue, REQ_WRITE_CONFIG, &image), 0);
    if (withMachine) withMachine(*machine);
    Request(queue, REQ_LOGOUT, nullptr);
    machine.reset();
    ResetEngine();
  }
  // The main window's row of a channel list ("(no row)" as its text when there is none).
  static UIW_BUTTON* Row(int channel, int target) {
    MainWindow* main = Shell().MainWindowInstance;
    auto* list = main ? dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str())) : nullptr;
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
  }
  static std::string RowText(int channel, int target) {
    UIW_BUTTON* row = Row(channel, target);
    return row ? row->Text() : "(no row)";
  }
};

}  // namespace shelltest
