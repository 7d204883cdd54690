// The main window over a scripted adapter whose long operations answer from a script: each
// progress opcode takes its next (result, value) pair, and keeps giving the last value with
// CMD_OK once the script runs out. The test steps the dispatcher itself, one pass per timer
// tick, and reads the notices the flows put at the tail of the kit's queue.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/logs/operation_notices.h"
#include "engine/requests/reconstruction_request.h"
#include "engine/requests/request_codes.h"
#include "platform/base/byte_order.h"
#include "protocol/opcodes.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "windows/progress/progress_state.h"
#include "windows/progress/progress_window.h"

namespace flowtest {

struct Answer {
  CommandResult result = CMD_OK;
  int32_t value = 0;
};

class FlowTest : public shelltest::MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetProgressState();
  }
  void TearDown() override {
    // The frames still open go with the test's window manager.
    for (int k = 0; k < MONITOR_KINDS; ++k) {
      if (MdiMonitorWindow* frame = ProgressValues().Monitors[k]) {
        windows->Remove(frame);
        delete frame;
      }
    }
    ResetProgressState();
    MainWindowTest::TearDown();
  }

  // The main window built as start-up builds it, over the script.
  void OpenScripted() {
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    AdapterCommandSender inner = adapter.Sender();
    AdapterCommandSender send = [this, inner](CommandWord word, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                              void* data) {
      const uint8_t opcode = word.opcode();
      if (opcode != PCMD_POLL_EVENT) {
        opcodes.push_back(opcode);
        calls.push_back({opcode, p1, p2, p3, data != nullptr && *length > 0 ? static_cast<uint8_t*>(data)[0] : -1});
      }
      if (opcode == OP_RECONSTRUCT && reconstructAnswer) {
        // The query of a running reconstruction answers in its own 16 bytes.
        if (p1 >= 0 && data != nullptr) {
          ReconstructionBytes bytes = EncodeReconstructionRequest(*reconstructAnswer);
          std::memcpy(data, bytes.data(), bytes.size());
          *length = static_cast<uint32_t>(bytes.size());
        }
        return reconstructResult;
      }
      if (auto script = scripts.find(opcode); script != scripts.end()) {
        Answer answer = last[opcode];
        if (!script->second.empty()) {
          answer = script->second.front();
          script->second.pop_front();
          last[opcode] = {CMD_OK, answer.value};
        }
        uint8_t* bytes = static_cast<uint8_t*>(data);
        const uint32_t size = (opcode == PCMD_DIAG_PROGRESS || opcode == OP_RECONSTRUCTION_PROGRESS) ? 1 : 4;
        if (bytes != nullptr) {
          uint8_t word4[4];
          le::Put32(word4, static_cast<uint32_t>(answer.value));
          std::memcpy(bytes, word4, size);
          *length = size;
        } else {
          *length = 0;
        }
        return answer.result;
      }
      return inner(word, p1, p2, p3, length, data);
    };
    main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                          [this] { return static_cast<int64_t>(now / 1000); }, send);
    windows->Attach(main);
    main->ConnectServer("Local_Serv");
    events->Subtract(main->Poll());
    ws->PaintAll();
  }
  void Script(uint8_t opcode, std::vector<Answer> answers) {
    scripts[opcode] = std::deque<Answer>(answers.begin(), answers.end());
  }
  // One timer tick's dispatcher pass.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) main->Queue()->RunRequests();
  }
  int Sent(uint8_t opcode) const {
    int n = 0;
    for (uint8_t o : opcodes) n += o == opcode;
    return n;
  }
  // The notices queued so far, taken off the kit's queue (other events are dropped).
  std::vector<std::vector<int>> Notices() {
    std::vector<std::vector<int>> out;
    UI_EVENT event;
    while (events->Get(event, Q_NO_BLOCK | Q_NO_POLL) == 0) {
      if (event.type >= 27501 && event.type <= 27518) out.push_back({event.type, event.rawCode, event.modifiers});
    }
    return out;
  }
  MdiMonitorWindow* Monitor(MonitorKind kind) { return MonitorSlot(kind); }
  bool MenuEnabled(const char* name) {
    UI_WINDOW_OBJECT* item = main->Find(name);
    return item != nullptr && !(item->woFlags & WOF_NON_SELECTABLE);
  }
  ProgressWindow* ProgressOf(MonitorKind kind, const char* name) {
    MdiMonitorWindow* frame = Monitor(kind);
    return frame ? dynamic_cast<ProgressWindow*>(frame->Find(name)) : nullptr;
  }
  // A RAID 5 over channel 0 targets 0-2 with the member at target 1 failed, and a ready disk
  // at target 3.
  void FailedRaid5() {
    for (int t = 0; t < 4; ++t) adapter.AddDisk(0, t);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.SetState(0, 1, DEV_FAILED);
  }

  std::optional<ReconstructionRequest> reconstructAnswer;
  CommandResult reconstructResult = CMD_OK;
  std::map<uint8_t, std::deque<Answer>> scripts;
  std::map<uint8_t, Answer> last;
  std::vector<uint8_t> opcodes;
  struct Call {
    uint8_t opcode;
    int32_t p1, p2, p3;
    int firstByte;  // of the data given, -1 when none
  };
  std::vector<Call> calls;
  // The last call of `opcode`, or one of opcode 0.
  Call LastCall(uint8_t opcode) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->opcode == opcode) return *it;
    return {0, 0, 0, 0, -1};
  }
};

}  // namespace flowtest
