// A scripted adapter for the dispatcher's tests: every command the dispatcher sends is
// recorded, and each opcode answers what the test scripted (a result and answer bytes), once
// or for good. The event poll answers from a list of events, then "no event". Also a
// recording user interface and a recording completion callback.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "engine/engine_state.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/engine_user_interface.h"
#include "engine/events/event_poll.h"
#include "protocol/opcodes.h"
#include "engine/requests/pending_events.h"
#include "engine/requests/request_queue.h"
#include "engine/sessions/session_state.h"
#include "tests/engine/logs/log_test_support.h"

namespace testing_support {

struct SentCommand {
  uint8_t opcode = 0;
  uint8_t adapter = 0;
  uint8_t tag = 0;
  uint8_t flags = 0;
  int32_t p1 = 0, p2 = 0, p3 = 0;
  std::vector<uint8_t> given;
};

struct Answer {
  CommandResult result = CMD_OK;
  std::vector<uint8_t> data;
};

class ScriptedAdapter {
public:
  // The next command of `opcode` answers this (then the standing answer, or 0 and no data).
  void Once(uint8_t opcode, Answer answer) { once_[opcode].push_back(std::move(answer)); }
  void Always(uint8_t opcode, Answer answer) { standing_[opcode] = std::move(answer); }
  void QueueEvent(const AdapterEvent& event) { events_.push_back({CMD_OK, event}); }
  void QueuePollResult(CommandResult result) { events_.push_back({result, {}}); }
  // Called inside the command of `opcode`, after it is recorded (a message box pumping).
  void During(uint8_t opcode, std::function<void()> action) { during_[opcode] = std::move(action); }

  AdapterCommandSender Sender() {
    return [this](CommandWord word, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data) {
      return Answer(word, p1, p2, p3, length, static_cast<uint8_t*>(data));
    };
  }

  // The opcodes sent, without the event polls.
  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> out;
    for (const auto& c : sent)
      if (c.opcode != PCMD_POLL_EVENT) out.push_back(c.opcode);
    return out;
  }
  int Count(uint8_t opcode) const {
    int n = 0;
    for (const auto& c : sent) n += c.opcode == opcode;
    return n;
  }
  std::optional<SentCommand> Last(uint8_t opcode) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->opcode == opcode) return *it;
    return std::nullopt;
  }

  std::vector<SentCommand> sent;

private:
  CommandResult Answer(CommandWord word, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, uint8_t* data) {
    SentCommand command{word.opcode(), word.adapter(), word.tag(), word.flags(), p1, p2, p3, {}};
    command.given.assign(data, data + *length);
    sent.push_back(command);
    if (auto it = during_.find(word.opcode()); it != during_.end()) it->second();
    if (word.opcode() == PCMD_POLL_EVENT) {
      *length = 0;
      if (events_.empty()) return CMD_NO_EVENT;
      auto [result, event] = events_.front();
      events_.pop_front();
      if (result == CMD_OK) {
        EncodeAdapterEvent(event, data);
        *length = ADAPTER_EVENT_SIZE;
      }
      return result;
    }
    testing_support::Answer answer;
    if (auto it = once_.find(word.opcode()); it != once_.end() && !it->second.empty()) {
      answer = it->second.front();
      it->second.pop_front();
    } else if (auto standing = standing_.find(word.opcode()); standing != standing_.end()) {
      answer = standing->second;
    }
    std::copy(answer.data.begin(), answer.data.end(), data);
    *length = static_cast<uint32_t>(answer.data.size());
    return answer.result;
  }

  std::map<uint8_t, std::deque<testing_support::Answer>> once_;
  std::map<uint8_t, testing_support::Answer> standing_;
  std::map<uint8_t, std::function<void()>> during_;
  std::deque<std::pair<CommandResult, AdapterEvent>> events_;
};

class RecordingUi : public EngineUserInterface {
public:
  struct Posted {
    int32_t code, word1, word2;
    bool operator==(const Posted&) const = default;
  };
  void ShowDeviceAsHotspare(void* item, void* mainWindow) override { hotspares.push_back({item, mainWindow}); }
  void RestoreDeviceAfterOperation(void* item, void* row) override { restored.push_back({item, row}); }
  void ApplyPerformanceSample(void* window, const uint8_t* sample, uint8_t count) override {
    samples.push_back({window, sample[0], count});
  }
  bool PostProgramEvent(int32_t code, int32_t word1, int32_t word2) override {
    posted.push_back({code, word1, word2});
    return true;
  }
  void CloseInstanceSemaphore() override { ++semaphoreCloses; }
  bool GetPerformanceSampleTarget(PerformanceSampleTarget* target) override {
    if (!monitorOn) return false;
    *target = sampleTarget;
    return true;
  }
  HWND MainWindowHandle() override { return mainWindow; }

  struct Sample {
    void* window;
    uint8_t firstByte;
    uint8_t count;
  };
  std::vector<std::pair<void*, void*>> hotspares, restored;
  std::vector<Sample> samples;
  std::vector<Posted> posted;
  int semaphoreCloses = 0;
  bool monitorOn = false;
  PerformanceSampleTarget sampleTarget;
  HWND mainWindow = nullptr;
};

// Every completion, in order.
struct Completion {
  int32_t status;
  int32_t arg;
  RequestBlock* block;
};
inline std::vector<Completion>& Completions() {
  static std::vector<Completion> calls;
  return calls;
}
inline int RecordCompletion(int32_t status, int32_t arg, RequestBlock* block) {
  Completions().push_back({status, arg, block});
  if (block != nullptr) block->status = status;
  return 0;
}

// The dispatcher's world: fresh state, logged in unless a test says otherwise, a published
// pending queue, the recording user interface and a scratch RAID.LOG.
class DispatcherTest : public ProgramDirectoryTest {
protected:
  void SetUp() override {
    ProgramDirectoryTest::SetUp();
    Dispatcher().LoggedIn = true;
    Completions().clear();
    PublishPendingEventQueue(&pending);
    SetEngineUserInterface(&ui);
  }
  void TearDown() override {
    ResetEngineStateForTest();
    ProgramDirectoryTest::TearDown();
  }

  ScriptedAdapter adapter;
  RequestQueue queue{adapter.Sender()};
  PendingEventQueue pending;
  RecordingUi ui;
};

inline std::vector<uint8_t> Word32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

}  // namespace testing_support
