// Shared set-up of the pass-through tests: fake adapters with SCSI buses, scanned into
// AdapterPorts, message boxes recorded, the device tables idle.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/pass_through/enclosure_summary.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/session_state.h"
#include "platform/win32/message_box.h"
#include "tests/engine/fake_port.h"
#include "tests/engine/pass_through/fake_scsi_bus.h"
#include "tests/support/wait_until.h"

namespace testing_support {

// Records the caption of every message box, from any thread.
class BoxRecorder {
public:
  BoxRecorder() {
    win32::SetMessageBoxPresenter([this](HWND, const char*, const char* caption, UINT) {
      std::lock_guard<std::mutex> hold(lock_);
      captions_.push_back(caption);
      return IDOK;
    });
  }
  ~BoxRecorder() { win32::SetMessageBoxPresenter(nullptr); }
  std::vector<std::string> Captions() {
    std::lock_guard<std::mutex> hold(lock_);
    return captions_;
  }

private:
  std::mutex lock_;
  std::vector<std::string> captions_;
};

class PassThroughTest : public ::testing::Test {
protected:
  explicit PassThroughTest(int adapters = 1) : ports(adapters), buses(adapters) {
    for (int i = 0; i < adapters; ++i) buses[i].Attach(ports[i]);
    ScanAdapters();
    for (int i = 0; i < adapters; ++i) ports[i].ClearPackets();
  }

  // A pass-through packet with room for `n` SCSI bytes, as ExecuteCommand allocates it.
  static PacketPtr Packet(uint32_t n) { return IoctlPacket::Allocate(n, true); }

  FakePorts ports;
  std::vector<FakeScsiBus> buses;
  BoxRecorder boxes;
};

}  // namespace testing_support
