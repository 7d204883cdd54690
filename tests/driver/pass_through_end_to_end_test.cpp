// The pass-through commands run end to end against the default machine: engine ->
// DeviceIoControl -> port -> arraydrv -> mailbox -> firmware -> the SCSI device, and back.
// Its enclosures of every kind, the tape's media commands inline and on a worker thread (the
// completion seen by the event poll), a format and the disk diagnostic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/engine_state.h"
#include "engine/transport/command_word.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/pass_through/disk_diagnostic.h"
#include "engine/pass_through/enclosure_summary.h"
#include "engine/events/event_poll.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/session_state.h"
#include "engine/sessions/sessions.h"
#include "platform/adapter/control.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"
#include "tests/driver/driver_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using Element = adapter::MachineControl::Element;

// The adapter's status for a device that answered CHECK CONDITION.
constexpr CommandResult CHECK_CONDITION = 2;

// The arguments of one registrar call, comparable so that a whole list can be checked at once,
// order included.
struct Registered {
  int32_t channel, target, type;
  uint32_t session;
  bool operator==(const Registered&) const = default;
};
// Global because the registrar is a plain function without a context pointer. TearDown empties it
// so that no test sees the calls of another.
std::vector<Registered> registered;
void RecordEnclosure(int32_t channel, int32_t target, int32_t type, uint32_t session) {
  registered.push_back({channel, target, type, session});
}

using testing_support::WaitUntil;
// The machine's long operations get a longer bound than the usual wait.
constexpr auto kOperationBound = std::chrono::seconds(60);

// Runs against the default machine with one adapter and an all-access session already open. Run
// sends a command and Poll fetches the events that follow; Fw() and DeviceBlocks look at the
// hardware behind the engine's back to check what the commands did.
class PassThroughEndToEndTest : public driver_test::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(adapter::DefaultMachineDescription()));
    ASSERT_EQ(machine_->AdapterCount(), 1u);
    // Simulated minutes of tape and format pass in milliseconds.
    Fw().SetTimeFactor(2000);
    ResetEngineStateForTest();
    // Set for each test, since one of them slows the diagnostic down on purpose.
    SetDiagTransferPause(0);
    // Answers each message box at once, so that none waits for a user, and keeps its caption for
    // the tests. A box may be raised from a worker thread, hence the lock.
    win32::SetMessageBoxPresenter([this](HWND, const char*, const char* caption, UINT) {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.push_back(caption);
      return IDOK;
    });
    win32::SetRuntimeDirectoryForTest(Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;  // the password check is the session layer's, tested there
    ASSERT_EQ(OpenSession(SESSION_MODE_ALL_ACCESS, &session_), CMD_OK);
  }
  void TearDown() override {
    registered.clear();
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest("");
    DriverTest::TearDown();
    // The presenter goes last: it points into this fixture, and a box could still be raised while
    // the engine and the machine are being shut down.
    win32::SetMessageBoxPresenter(nullptr);
  }

  // Sends a command to adapter 0 and cuts the answer to the length reported, so a failed command
  // that reports 0 gives an empty answer. The answer may be null when only the result matters. It
  // can be at most 4096 bytes long.
  CommandResult Run(uint8_t opcode, int32_t channel, int32_t target, int32_t p3, std::vector<uint8_t>* answer,
                    uint8_t tag = 0, uint8_t flags = 0) {
    uint32_t length = 0;
    std::vector<uint8_t> scratch(4096);
    CommandResult result =
        ExecuteCommand(MakeCommandWord(opcode, 0, tag, flags), channel, target, p3, &length, scratch.data());
    if (answer != nullptr) answer->assign(scratch.begin(), scratch.begin() + length);
    return result;
  }
  CommandResult Poll(AdapterEvent* event) {
    uint8_t bytes[ADAPTER_EVENT_SIZE] = {};
    uint32_t length = 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(PCMD_POLL_EVENT, 0), static_cast<int32_t>(session_), 0, 0,
                                          &length, bytes);
    if (result == CMD_OK) *event = DecodeAdapterEvent(bytes);
    return result;
  }
  // Polls until an event of `type` comes; every other event is passed over.
  bool PollFor(int32_t type, AdapterEvent* event) {
    // An event passed over is consumed as well. A test that waits for two kinds must therefore ask
    // for them in the order they come.
    return WaitUntil([&] { return Poll(event) == CMD_OK && event->type == type; }, kOperationBound);
  }
  // The events still to report, up to the first poll without one.
  std::vector<AdapterEvent> Drain() {
    // The limit of 100 ends the loop even if each poll keeps bringing an event.
    std::vector<AdapterEvent> events;
    AdapterEvent event;
    while (events.size() < 100 && Poll(&event) == CMD_OK) events.push_back(event);
    return events;
  }
  std::vector<std::string> Boxes() {
    // Returns a copy made under the lock, since a worker thread may add a caption while the caller
    // is still reading.
    std::lock_guard<std::mutex> hold(boxesLock_);
    return boxes_;
  }
  // Reads one block of a disk straight from the device, past the adapter.
  std::vector<uint8_t> DeviceBlocks(int channel, int target, uint32_t lba, uint8_t blocks) {
    // A READ(10): the big-endian block address goes into bytes 2 to 5 and the count into byte 8,
    // the low half of its field, which is enough for up to 255 blocks.
    uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, blocks, 0};
    be::Put32(cdb + 2, lba);
    std::vector<uint8_t> in;
    adapter::ScsiOutcome outcome = Fw().Device(channel, target)->Execute(cdb, 10, nullptr, 0, &in, blocks * 512u);
    EXPECT_EQ(outcome.status, 0);
    return in;
  }

  uint32_t session_ = 0;
  std::mutex boxesLock_;
  std::vector<std::string> boxes_;
};

std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
  // Too short an answer gives an empty string, so the comparison fails cleanly instead of reading
  // past the end.
  return bytes.size() >= at + n ? std::string(bytes.begin() + at, bytes.begin() + at + n) : std::string();
}

TEST_F(PassThroughEndToEndTest, IdentifyTellsEveryEnclosureKindOfTheDefaultMachineApart) {
  // Has to be in place before the first identify, which is the command that calls it.
  SetEnclosureRegistrar(RecordEnclosure);
  struct Case {
    int channel, target;
    uint8_t peripheral;
    int32_t type;
    const char* vendor;
  };
  const Case cases[] = {
      {0, 6, 0x03, ENCLOSURE_TYPE_CONNER, "CONNER  "}, {1, 6, 0x03, ENCLOSURE_TYPE_SAFTE, "ARRAYSIM"},
      {2, 5, 0x03, ENCLOSURE_TYPE_PROCESSOR, "ARRAYSIM"}, {2, 2, 0x01, ENCLOSURE_TYPE_NONE, "ARRAYSIM"},
      {1, 0, 0x00, ENCLOSURE_TYPE_NONE, "ARRAYSIM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " target " << c.target);
    std::vector<uint8_t> answer;
    // The last parameter is the session for which a recognised enclosure is registered; the same
    // number is expected in the recorded calls.
    ASSERT_EQ(Run(PCMD_IDENTIFY_DEVICE, c.channel, c.target, static_cast<int32_t>(session_), &answer), CMD_OK);
    // The 38 bytes of the device inquiry come first, and the enclosure type follows as byte 38.
    ASSERT_EQ(answer.size(), 39u);
    // The low five bits are the SCSI device type: 0x03 processor, 0x01 tape, 0x00 disk. The upper
    // three are the qualifier and are masked out.
    EXPECT_EQ(answer[0] & 0x1F, c.peripheral);
    EXPECT_EQ(Text(answer, 8, 8), c.vendor);
    EXPECT_EQ(answer[38], c.type);
  }
  // Only the two kinds the event poll can read are followed.
  EXPECT_EQ(registered, (std::vector<Registered>{{0, 6, ENCLOSURE_TYPE_CONNER, session_},
                                                 {1, 6, ENCLOSURE_TYPE_SAFTE, session_}}));
  std::vector<uint8_t> answer;
  EXPECT_EQ(Run(PCMD_IDENTIFY_DEVICE, 2, 9, 0, &answer), 0x16u) << "an empty slot: the firmware's status";
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(Run(PCMD_IDENTIFY_DEVICE, 2, 5, 64, &answer), CMD_FAILED) << "no such session";
}

TEST_F(PassThroughEndToEndTest, InquiryAndCapacityOfDisksAndTheCdrom) {
  std::vector<uint8_t> answer;
  ASSERT_EQ(Run(PCMD_DEVICE_INQUIRY, 1, 2, 0, &answer), CMD_OK);
  ASSERT_EQ(answer.size(), 38u);
  EXPECT_EQ(answer[0], 0x00);
  // The 28 characters are three padded fields: 8 of vendor, 16 of product and 4 of revision.
  EXPECT_EQ(Text(answer, 8, 28), "ARRAYSIMSIMDISK 2G      1.00");
  EXPECT_EQ(answer[36], 0) << "media errors";
  EXPECT_EQ(answer[37], 0) << "other errors";

  // READ CAPACITY answers with the address of the last block, not the number of blocks, hence the
  // minus one: 333000 blocks on the CD-ROM give 332999.
  const std::tuple<int, int, uint32_t, uint32_t> capacities[] = {
      {0, 0, Fw().Device(0, 0)->Sectors() - 1, 512},
      {1, 2, Fw().Device(1, 2)->Sectors() - 1, 512},
      {2, 4, 333000 - 1, 2048},
  };
  for (const auto& [channel, target, last, blockLength] : capacities) {
    SCOPED_TRACE(testing::Message() << "channel " << channel << " target " << target);
    ASSERT_EQ(Run(PCMD_READ_CAPACITY, channel, target, 0, &answer), CMD_OK);
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(be::Get32(answer.data()), last);
    EXPECT_EQ(be::Get32(answer.data() + 4), blockLength);
  }
  EXPECT_EQ(Run(PCMD_READ_CAPACITY, 2, 2, 0, &answer), CHECK_CONDITION)
      << "the tape refuses it, retried once and reported";
  EXPECT_TRUE(answer.empty());
}

TEST_F(PassThroughEndToEndTest, EnclosurePagesAndSummariesOfEachKindFollowTheHardware) {
  // Changes the simulated hardware directly, so the engine can learn of a broken fan only by
  // asking the enclosure.
  adapter::MachineControl control(machine_->Hardware());
  std::string error;

  // Configuration pages: fans, power supplies, slots, sensors as the description gives them.
  const std::tuple<int, int, int32_t, int, int> layouts[] = {
      {0, 6, ENCLOSURE_TYPE_CONNER, 2, 2},
      {1, 6, ENCLOSURE_TYPE_SAFTE, 3, 2},
  };
  for (const auto& [channel, target, type, fans, supplies] : layouts) {
    SCOPED_TRACE(testing::Message() << "channel " << channel);
    std::vector<uint8_t> config, status;
    ASSERT_EQ(Run(PCMD_READ_ENCL_CONFIG, channel, target, type, &config), CMD_OK);
    ASSERT_EQ(config.size(), 100u);
    EXPECT_EQ(config[0], fans);
    EXPECT_EQ(config[1], supplies);
    EXPECT_EQ(config[2], 4) << "slots";
    EXPECT_EQ(config[4], 2) << "sensors";
    ASSERT_EQ(Run(PCMD_READ_ENCL_STATUS, channel, target, type, &status), CMD_OK);
    // Elements count from 0 and the fans come first, one byte each, so fan 1 is byte 1.
    EXPECT_EQ(status[1], 0) << "fan 1 operational";
    ASSERT_TRUE(control.SetEnclosureElement(0, channel, target, Element::kFan, 1, 1, &error)) << error;
    ASSERT_EQ(Run(PCMD_READ_ENCL_STATUS, channel, target, type, &status), CMD_OK);
    EXPECT_EQ(status[1], 1) << "fan 1 malfunctioning";
    // The power supplies follow right after the fans: the first is byte 2 in the enclosure with
    // two fans and byte 3 in the one with three.
    EXPECT_EQ(status[fans], 0) << "the first power supply is on";

    std::vector<uint8_t> bytes;
    ASSERT_EQ(Run(PCMD_ENCLOSURE_STATUS, channel, target, type, &bytes), CMD_OK);
    EnclosureSummary summary;
    ASSERT_TRUE(DecodeEnclosureSummary(bytes.data(), bytes.size(), &summary));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(summary.product), 16),
              type == ENCLOSURE_TYPE_SAFTE ? "SIMENCLOSURE-S  " : "SIMENCLOSURE-P  ");
    EXPECT_EQ(summary.statusHeader, 2);
    EXPECT_EQ(summary.countCount, 4) << "one insertion count per slot";
    EXPECT_GE(summary.secondUsage, 1u) << "power cycles: the machine started";
  }

  // The other processor kind: its status bits come with the summary.
  std::vector<uint8_t> bytes;
  EnclosureSummary summary;
  ASSERT_EQ(Run(PCMD_ENCLOSURE_STATUS, 2, 5, ENCLOSURE_TYPE_PROCESSOR, &bytes), CMD_OK);
  ASSERT_TRUE(DecodeEnclosureSummary(bytes.data(), bytes.size(), &summary));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(summary.vendor), 8), "ARRAYSIM");
  // This kind reports one bit per element instead of one byte, and no bit is set while the fans
  // work.
  EXPECT_EQ(summary.fanBits, 0);
  EXPECT_EQ(summary.countCount, 6);
  ASSERT_TRUE(control.SetEnclosureElement(0, 2, 5, Element::kFan, 0, 1, &error)) << error;
  ASSERT_TRUE(control.SetEnclosureElement(0, 2, 5, Element::kPowerSupply, 2, 0x10, &error)) << error;
  ASSERT_EQ(Run(PCMD_ENCLOSURE_STATUS, 2, 5, ENCLOSURE_TYPE_PROCESSOR, &bytes), CMD_OK);
  ASSERT_TRUE(DecodeEnclosureSummary(bytes.data(), bytes.size(), &summary));
  // The bit is 1 shifted by the element's number: fan 0 gives 0x01, power supply 2 gives 0x04.
  EXPECT_EQ(summary.fanBits, 0x01);
  EXPECT_EQ(summary.powerSupplyBits, 0x04);

  EXPECT_EQ(Run(PCMD_ENCLOSURE_STATUS, 2, 9, ENCLOSURE_TYPE_PROCESSOR, &bytes), 0x16u) << "nobody there";
}

TEST_F(PassThroughEndToEndTest, TheEventPollReportsAFanFailureOfAnIdentifiedEnclosure) {
  std::vector<uint8_t> answer;
  // Identifying the enclosure with the session's number is what puts it under the event poll. The
  // test sets no registrar of its own, so the engine's own registration is at work here.
  ASSERT_EQ(Run(PCMD_IDENTIFY_DEVICE, 1, 6, static_cast<int32_t>(session_), &answer), CMD_OK);
  AdapterEvent event;
  // The first poll must come before the fan is broken; otherwise the failure would be part of the
  // baseline and never count as a change.
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT) << "the baseline";
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT);

  adapter::MachineControl control(machine_->Hardware());
  std::string error;
  ASSERT_TRUE(control.SetEnclosureElement(0, 1, 6, Element::kFan, 2, 1, &error)) << error;
  ASSERT_TRUE(PollFor(AEV_ENCLOSURE_ALERT, &event));
  // Fan 2 sets bit 2 of the mask, hence 0x04.
  EXPECT_EQ(event.a, 0x04) << "fan 2";
  EXPECT_EQ(event.b, 0);
  EXPECT_EQ(event.d, 1) << "channel";
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT) << "reported once";
}

TEST_F(PassThroughEndToEndTest, TapeRewindAndEraseInlineAndOnAWorkerThread) {
  AdapterEvent event;
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT) << "the baseline";
  // The tag is raised before each threaded run, to 0x41 and then 0x42, so that a late completion
  // of the rewind cannot pass for the one of the erase.
  uint8_t tag = 0x40;
  for (uint8_t opcode : {PCMD_REWIND_DEVICE, PCMD_ERASE_DEVICE}) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(opcode));
    // An inline run returns when the device has answered, so the result is the outcome itself.
    EXPECT_EQ(Run(opcode, 2, 2, 0, nullptr, 0, CMDFLAG_INLINE), CMD_OK) << "inline: the device's own answer";

    ++tag;
    // On a thread, CMD_OK says only that the operation was started. Its outcome arrives later as
    // an event with the tag in a and the status in b.
    ASSERT_EQ(Run(opcode, 2, 2, 0, nullptr, tag, CMDFLAG_THREAD), CMD_OK) << "started";
    ASSERT_TRUE(PollFor(AEV_OPERATION_DONE, &event));
    EXPECT_EQ(event.a, tag);
    EXPECT_EQ(event.b, 0) << "the tape's status";
    // What may be left is the tape's own state (rewinding) settling back.
    for (const AdapterEvent& e : Drain()) EXPECT_EQ(e.type, AEV_DEVICE_STATE_CHANGED) << "the completion came once";
  }
  EXPECT_TRUE(Boxes().empty());
  // The simulated firmware has no operation left running either.
  EXPECT_TRUE(Fw().Operations().empty());
}

TEST_F(PassThroughEndToEndTest, AnEjectedTapeAnswersNotReady) {
  AdapterEvent event;
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT) << "the baseline";
  ASSERT_EQ(Run(PCMD_EJECT_DEVICE, 2, 2, 0, nullptr, 7, CMDFLAG_THREAD), CMD_OK);
  // The rewind below expects an empty drive, so the eject has to be over before it is sent.
  ASSERT_TRUE(PollFor(AEV_OPERATION_DONE, &event));
  EXPECT_EQ(event.a, 7);
  EXPECT_EQ(event.b, 0);

  EXPECT_EQ(Run(PCMD_REWIND_DEVICE, 2, 2, 0, nullptr, 0, CMDFLAG_INLINE), CHECK_CONDITION)
      << "no medium";
  // The start succeeds although there is no medium: the device is asked on the worker thread, and
  // its refusal shows only in the event.
  ASSERT_EQ(Run(PCMD_ERASE_DEVICE, 2, 2, 0, nullptr, 8, CMDFLAG_THREAD), CMD_OK);
  ASSERT_TRUE(PollFor(AEV_OPERATION_DONE, &event));
  EXPECT_EQ(event.a, 8);
  EXPECT_EQ(event.b, static_cast<int32_t>(CHECK_CONDITION)) << "the thread reports the failure";
}

TEST_F(PassThroughEndToEndTest, FormatRunsOnlyOnADiskThatIsNoMember) {
  // RAID 1 over two columns makes disks 0 and 1 members and leaves 2 and 3 free for the formats
  // below.
  ASSERT_EQ(WriteConfig(driver_test::Config({driver_test::Drive(1, 2, 32768)})), 0);
  AdapterEvent event;
  EXPECT_EQ(Poll(&event), CMD_NO_EVENT) << "the baseline";

  // Something on the disk that the format must clear.
  uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 9, 0, 0, 1, 0};
  std::vector<uint8_t> in, block = driver_test::Pattern(512, 3);
  // The command is a WRITE(10) of one block at address 9, handed straight to the disk. The same
  // block is read back after the format.
  ASSERT_EQ(Fw().Device(0, 2)->Execute(cdb, 10, block.data(), 512, &in, 0).status, 0);

  for (int target : {0, 1}) {
    EXPECT_EQ(Run(PCMD_FORMAT_DEVICE, 0, target, 0, nullptr, 0, CMDFLAG_INLINE), CMD_FAILED) << "an online member";
    // Refused before any thread starts. Had it run, its completion with tag 5 would be the first
    // one found below, where 9 is expected.
    EXPECT_EQ(Run(PCMD_FORMAT_DEVICE, 0, target, 0, nullptr, 5, CMDFLAG_THREAD), CMD_FAILED);
  }
  EXPECT_EQ(Run(PCMD_FORMAT_DEVICE, 0, 2, 0, nullptr, 0, CMDFLAG_INLINE), CMD_OK);
  // Read from the device itself, so the zeros are what is really on the disk and not an answer of
  // the engine.
  EXPECT_EQ(DeviceBlocks(0, 2, 9, 1), std::vector<uint8_t>(512, 0));

  ASSERT_EQ(Run(PCMD_FORMAT_DEVICE, 0, 3, 0, nullptr, 9, CMDFLAG_THREAD), CMD_OK);
  ASSERT_TRUE(PollFor(AEV_OPERATION_DONE, &event));
  EXPECT_EQ(event.a, 9);
  EXPECT_EQ(event.b, 0);
  EXPECT_EQ(Fw().DeviceState(0, 0), adapter::DEVSTATE_ONLINE) << "the members are left alone";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PassThroughEndToEndTest, TheDiskDiagnosticRunsTo100AndLeavesItsPatternOnTheDisk) {
  std::vector<uint8_t> answer;
  // The start returns while the diagnostic runs on, which is why the same request made right after
  // it is refused.
  ASSERT_EQ(Run(PCMD_START_DIAGNOSTICS, 1, 1, DIAG_MODE_SEQUENTIAL, nullptr), CMD_OK);
  EXPECT_EQ(Run(PCMD_START_DIAGNOSTICS, 1, 1, DIAG_MODE_SEQUENTIAL, nullptr), CMD_FAILED) << "one runs";

  std::vector<uint8_t> seen;
  ASSERT_TRUE(WaitUntil([&] {
    if (Run(PCMD_DIAG_PROGRESS, 1, 1, 0, &answer) != CMD_OK || answer.size() != 1) return false;
    // Only a changed value is kept. Polling is faster than the progress moves, and repeated values
    // would break the strict comparison below.
    if (seen.empty() || seen.back() != answer[0]) seen.push_back(answer[0]);
    // A failed or odd-sized answer counts as not done, so the wait goes on until the final value
    // comes or the bound is reached.
    return answer[0] == DEVOP_PROGRESS_DONE;
  }, kOperationBound));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "progress only goes up";
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes().front());

  // The last group of the first 16 MB holds its numbered pattern, the block past it nothing.
  std::vector<uint8_t> group = DeviceBlocks(1, 1, (DIAG_MAX_GROUPS - 1) * 8, 8);
  // A group is 8 blocks of 512 bytes, 4096 in all, so 16 MB hold 4096 groups. The last is number
  // 4095 at block 32760, and the block past it is 32768.
  ASSERT_EQ(group.size(), DIAG_GROUP_BYTES);
  // The group's number is passed in because the pattern depends on it: data written to the wrong
  // group would not match. A result of 0 means no difference.
  EXPECT_EQ(CompareDiagPattern(group.data(), DIAG_MAX_GROUPS - 1), 0);
  EXPECT_EQ(DeviceBlocks(1, 1, DIAG_MAX_GROUPS * 8, 1), std::vector<uint8_t>(512, 0));

  // Done: a new diagnostic may start; the abort ends it and the progress reads idle. Paced,
  // so that the abort comes long before the end.
  SetDiagTransferPause(5);
  ASSERT_EQ(Run(PCMD_START_DIAGNOSTICS, 1, 1, DIAG_MODE_SEQUENTIAL, nullptr), CMD_OK);
  EXPECT_EQ(Run(PCMD_ABORT_DIAGNOSTICS, 1, 1, 0, nullptr), CMD_OK);
  // The abort may return before the diagnostic has stopped, so the progress is polled until it is
  // refused, which is how idle reads.
  EXPECT_TRUE(WaitUntil([&] { return Run(PCMD_DIAG_PROGRESS, 1, 1, 0, &answer) == CMD_FAILED; }, kOperationBound));
}

TEST_F(PassThroughEndToEndTest, TheDiagnosticRefusesAMemberAndATape) {
  // Disk 1 becomes the second member of a RAID 1 drive, which makes it a disk the diagnostic must
  // not overwrite.
  ASSERT_EQ(WriteConfig(driver_test::Config({driver_test::Drive(1, 2, 32768)})), 0);
  EXPECT_EQ(Run(PCMD_START_DIAGNOSTICS, 0, 1, DIAG_MODE_SEQUENTIAL, nullptr), CMD_FAILED) << "an online member";
  EXPECT_EQ(Run(PCMD_START_DIAGNOSTICS, 2, 2, DIAG_MODE_SEQUENTIAL, nullptr), CMD_FAILED) << "not a disk";
  std::vector<uint8_t> answer;
  // A refused start leaves no diagnostic behind, so there is no progress to ask for.
  EXPECT_EQ(Run(PCMD_DIAG_PROGRESS, 0, 1, 0, &answer), CMD_FAILED) << "idle";
  EXPECT_EQ(DeviceBlocks(0, 1, 0, 1), std::vector<uint8_t>(512, 0)) << "nothing written";
}

}  // namespace
