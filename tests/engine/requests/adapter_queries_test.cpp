/*
 * Exercises the engine's device and adapter queries, its completion callbacks and its pending
 * event queue without hardware. The query tests script an answer under a command code in the
 * fixture's `adapter`, run the query through `adapter.Sender()` and check the decoded result, then
 * usually do it again with a failing status. The callback tests skip the command path: they call a
 * callback directly with a status, a packed device number and a `RequestBlock`, and look at the
 * config image, the recording `ui` or the log text. Ownership decides how a block is made:
 * callbacks that free their block get one from `NewRequestBlock`, the others get one on the stack.
 */
#include "engine/requests/adapter_queries.h"

#include <cstring>

#include "engine/requests/completion_callbacks.h"
#include "engine/config/config_image.h"
#include "engine/logs/operation_notices.h"
#include "engine/requests/request_codes.h"
#include "tests/engine/requests/dispatcher_fixture.h"

using namespace testing_support;

namespace {

using AdapterQueriesTest = DispatcherTest;

// Builds a successful 39-byte identify answer. The copies take exactly 8, 16 and 4 bytes whatever
// the text holds, so callers must pad shorter names with spaces; a shorter literal would be read
// past its end.
std::vector<uint8_t> IdentifyAnswer(const char* vendor, const char* product, const char* revision) {
  std::vector<uint8_t> a(39, 0);
  a[2] = 0x0D;  // version byte: level 5 in bits 0-2, bit 1 clear
  a[7] = 0x32;
  std::memcpy(&a[8], vendor, 8);
  std::memcpy(&a[16], product, 16);
  std::memcpy(&a[32], revision, 4);
  a[36] = 4;
  a[37] = 9;
  return a;
}

TEST_F(AdapterQueriesTest, DeviceInfoFromTheIdentifyAnswerOrTheFillTexts) {
  // The 0xEE fill makes untouched bytes visible: the query must leave the fields it does not own
  // as they were.
  std::vector<uint8_t> record(DEVICE_INFO_SIZE, 0xEE);
  RequestBlock block;
  block.data = record.data();
  // The table packs two bits per target into one word per channel, so target 3 sits at bits 6-7
  // and should be read back as 2.
  Dispatcher().PredictiveFailureTable[1] = 0x2u << 6;  // target 3: binary 10
  Dispatcher().CurrentSession = 5;
  adapter.Once(PCMD_IDENTIFY_DEVICE, {0, IdentifyAnswer("VENDOR01", "PRODUCT-SIXTEEN!", "R123")});
  EXPECT_EQ(ReadDeviceInfo(1, 3, &block, adapter.Sender()), 0);
  EXPECT_EQ(adapter.Last(PCMD_IDENTIFY_DEVICE)->p3, 5);
  DeviceInfo info;
  ASSERT_TRUE(DecodeDeviceInfo(record.data(), record.size(), &info));
  EXPECT_EQ(info.blockSize, 512u);
  EXPECT_STREQ(info.vendor, "VENDOR01");
  EXPECT_STREQ(info.product, "PRODUCT-SIXTEEN!");
  EXPECT_EQ(record[33], 0) << "the product's NUL";
  EXPECT_STREQ(info.revision, "R123");
  EXPECT_EQ(info.scsiLevel, 5u);
  EXPECT_EQ(info.inquiryBit1, 0);
  EXPECT_EQ(info.mediaErrors, 4);
  EXPECT_EQ(info.otherErrors, 9);
  EXPECT_EQ(info.predictiveFailure, 2);
  EXPECT_EQ(record[0], 0xEE) << "fields not written here stay";
  EXPECT_EQ(record[71], 0xEE);

  adapter.Once(PCMD_IDENTIFY_DEVICE, {2, {}});
  ReadDeviceInfo(1, 3, &block, adapter.Sender());
  ASSERT_TRUE(DecodeDeviceInfo(record.data(), record.size(), &info));
  EXPECT_STREQ(info.vendor, "--------");
  EXPECT_STREQ(info.product, "Not Responding  ");
  EXPECT_STREQ(info.revision, "    ");
  // The table still holds 2 for target 3, so the zero sum also shows that a failed identify does
  // not take the predictive failure bits from it.
  EXPECT_EQ(info.mediaErrors + info.otherErrors + info.predictiveFailure + info.scsiLevel, 0u);
}

TEST_F(AdapterQueriesTest, InquiryTextAndEnclosureType) {
  uint8_t out[DEVICE_INQUIRY_TEXT_SIZE];
  std::memset(out, 0xEE, sizeof out);
  adapter.Once(PCMD_IDENTIFY_DEVICE, {0, IdentifyAnswer("ACME    ", "DISK            ", "0001")});
  ReadDeviceInquiryText(0, 1, out, adapter.Sender());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 13)), "ACME    ");
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[12], 0x32);
  adapter.Once(PCMD_IDENTIFY_DEVICE, {4, {}});
  ReadDeviceInquiryText(0, 1, out, adapter.Sender());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 13)), "--------");
  // The OR is zero only if both bytes are, so the level and the copied 0x32 of the first answer
  // must not survive the failed one.
  EXPECT_EQ(out[1] | out[12], 0);

  struct Case {
    CommandResult result;
    uint8_t peripheral, type;
    int expected;
  };
  // 0x63 has 3 in its low five bits, the device type part of a SCSI peripheral byte, so its upper
  // bits must not matter. The -1 cases change one thing each: another device type, a failed
  // command with an otherwise good answer, and an enclosure type of 9.
  for (const Case c : {Case{0, 3, 2, 2}, Case{0, 0x63, 3, 3}, Case{0, 0, 2, -1}, Case{2, 3, 2, -1},
                       Case{0, 3, 9, -1}}) {
    std::vector<uint8_t> answer(39, 0);
    answer[0] = c.peripheral;
    answer[38] = c.type;
    adapter.Once(PCMD_IDENTIFY_DEVICE, {c.result, answer});
    EXPECT_EQ(GetEnclosureType(0, 5, adapter.Sender()), c.expected);
  }
}

TEST_F(AdapterQueriesTest, AdapterInquiryFillsTheRecordAndReportsTheBatteryOncePerAdapter) {
  AdapterInfo info;
  info.rebuildRate = 30;
  info.cacheSizeMb = 64;
  std::memcpy(info.firmwareVersion, "3.10", 4);
  std::memcpy(info.biosVersion, "1.02", 4);
  info.batteryStatus = 0x02;
  std::vector<uint8_t> bytes(ADAPTER_INFO_SIZE);
  EncodeAdapterInfo(info, bytes.data());
  // `Always` rather than `Once`, because the same answer has to serve two reads in a row.
  adapter.Always(OP_ADAPTER_INQUIRY, {0, bytes});
  AdapterInquiryRecord record;
  RequestBlock block;
  block.data = &record;
  ReadAdapterInquiry(&block, adapter.Sender());
  EXPECT_EQ(std::string(record.firmwareVersion, 4), "3.10");
  EXPECT_EQ(std::string(record.biosVersion, 4), "1.02");
  EXPECT_EQ(record.rebuildRate, 30);
  EXPECT_EQ(record.cacheSizeMb, 64u);
  ReadAdapterInquiry(&block, adapter.Sender());
  // Counts over the whole log so far, so the expected numbers below are running totals, not lines
  // per read.
  auto batteryLines = [this] {
    std::string log = Log();
    int n = 0;
    for (size_t at = log.find("Battery backup"); at != std::string::npos; at = log.find("Battery backup", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(batteryLines(), 1);
  Dispatcher().CurrentAdapter = 1;
  adapter.Always(OP_ADAPTER_INQUIRY, {170, {}});
  ReadAdapterInquiry(&block, adapter.Sender());
  EXPECT_EQ(batteryLines(), 1) << "a failed read of a new adapter tells nothing of its battery";
  EXPECT_EQ(std::memcmp(record.firmwareVersion, "ERR\0", 4), 0);
  EXPECT_EQ(std::memcmp(record.biosVersion, "ERR\0", 4), 0);
  EXPECT_EQ(record.rebuildRate + record.cacheSizeMb, 0u);
  // The failed read must not have marked adapter 1 as reported, or this first good answer would
  // add no line.
  adapter.Always(OP_ADAPTER_INQUIRY, {0, bytes});
  ReadAdapterInquiry(&block, adapter.Sender());
  EXPECT_EQ(batteryLines(), 2) << "its first answer reports it";
}

TEST_F(AdapterQueriesTest, PartitionTableNeedsTheBootMark) {
  std::vector<uint8_t> block0(512, 0);
  // Entries are 16 bytes each from offset 446, so this fills the second one: flag at +0, type at
  // +4 and a little-endian sector count at +12, where 00 10 gives 0x1000 = 4096.
  block0[446 + 16] = 0x80;
  block0[446 + 16 + 4] = 0x07;
  block0[446 + 16 + 12] = 0x00;
  block0[446 + 16 + 13] = 0x10;  // 4096 sectors
  block0[510] = 0x55;
  block0[511] = 0xAA;
  adapter.Once(PCMD_READ_LD_BLOCK0, {0, block0});
  auto entries = ReadPartitionTable(2, adapter.Sender());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1], (PartitionEntry{0x07, 0x80, 4096}));
  EXPECT_EQ(entries[0], PartitionEntry{});
  EXPECT_EQ(adapter.Last(PCMD_READ_LD_BLOCK0)->p1, 2);
  // The mark is now AA 55. The entry itself is still intact, so only the order of these two bytes
  // can make the result empty.
  std::swap(block0[510], block0[511]);
  adapter.Once(PCMD_READ_LD_BLOCK0, {0, block0});
  for (const auto& e : ReadPartitionTable(2, adapter.Sender())) EXPECT_EQ(e, PartitionEntry{});
}

TEST_F(AdapterQueriesTest, PartitionTableTellsAFailedReadFromAMissingMark) {
  std::vector<uint8_t> block0(512, 0);
  block0[446 + 4] = 0x06;
  block0[510] = 0x55;
  block0[511] = 0xAA;
  std::vector<PartitionEntry> entries;
  adapter.Once(PCMD_READ_LD_BLOCK0, {0, block0});
  EXPECT_EQ(ReadPartitionTable(0, &entries, adapter.Sender()), PartitionReadResult::kRead);
  EXPECT_EQ(entries[0].type, 0x06);
  block0[511] = 0;
  adapter.Once(PCMD_READ_LD_BLOCK0, {0, block0});
  EXPECT_EQ(ReadPartitionTable(0, &entries, adapter.Sender()), PartitionReadResult::kNoMark);
  // The vector still held type 0x06 from the read before, so it must be reset to four empty
  // entries, not just left alone.
  EXPECT_EQ(entries, std::vector<PartitionEntry>(4));
  // A failed read whose buffer still holds a marked block is not taken for one.
  block0[511] = 0xAA;
  adapter.Once(PCMD_READ_LD_BLOCK0, {static_cast<CommandResult>(2), block0});
  EXPECT_EQ(ReadPartitionTable(0, &entries, adapter.Sender()), PartitionReadResult::kFailed);
  EXPECT_EQ(entries, std::vector<PartitionEntry>(4));
}

TEST_F(AdapterQueriesTest, CopyCharsWritesExactlyNAndANul) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  CopyChars(4, out, "ABCDEFG");
  // The explicit length of 6 keeps the embedded NUL in the comparison: four characters, the NUL at
  // index 4, and the old 'x' at index 5 untouched.
  EXPECT_EQ(std::string(out, 6), std::string("ABCD\0x", 6));
}

// ---- Completion callbacks ----

TEST_F(AdapterQueriesTest, DeviceCallbacksWriteIntoTheImageAtContext) {
  ConfigImage image;
  image.devices[5] = {1, 1, 2, 0, 0, 1000};
  image.devices[6] = {1, 1, 2, 0, 0, 2000};
  image.devices[7] = {1, 1, 2, 0, 0, 3000};
  // Must come from `NewRequestBuffer`, since the callback frees the table and clears `block.data`.
  uint8_t* table = NewRequestBuffer(DEVICE_TABLE_SIZE);
  auto row = [&](int i, uint32_t status, uint8_t kind, uint32_t size) {
    uint8_t* r = table + i * DEVICE_TABLE_ENTRY_SIZE;
    std::memcpy(r, Word32(status).data(), 4);
    r[4] = kind;
    std::memcpy(r + 8, Word32(size).data(), 4);
  };
  // Row status 3 keeps the image's entry, so device 6 stays at 2000 despite the 9s in its row.
  // Status 0 stores kind and size, and the 5 in row 7 zeroes both.
  for (int i = 0; i < 48; ++i) row(i, 3, 0, 0);
  row(5, 0, 2, 777);
  row(6, 3, 9, 9);
  row(7, 5, 9, 9);
  RequestBlock block;
  block.context = &image;
  block.data = table;
  StoreDeviceTableResult(0, 0, &block);
  EXPECT_EQ(block.data, nullptr) << "the table is freed";
  EXPECT_EQ(image.devices[5].kind, 2);
  EXPECT_EQ(image.devices[5].size, 777u);
  EXPECT_EQ(image.devices[6].size, 2000u);
  EXPECT_EQ(image.devices[7].kind, 0);
  EXPECT_EQ(image.devices[7].size, 0u);

  // Only the first byte is the kind; the 0xFF bytes would show up if more of the word were used.
  // The word is on the stack, so these callbacks must not free `data`.
  uint8_t word[4] = {0x85, 0xFF, 0xFF, 0xFF};
  block.data = word;
  StoreDeviceKindResult(0, 5, &block);
  EXPECT_EQ(image.devices[5].kind, 0x85);
  StoreDeviceKindResult(1, 6, &block);
  EXPECT_EQ(image.devices[6].kind, 1) << "nothing on failure";
  std::memcpy(word, Word32(123456).data(), 4);
  StoreDeviceSizeResult(0, 6, &block);
  EXPECT_EQ(image.devices[6].size, 123456u);
  StoreDeviceSizeResult(0, 48, &block);  // an index past the image is ignored
  EXPECT_EQ(block.status, 0);
}

TEST_F(AdapterQueriesTest, HotSpareAndFailDriveChangeTheViewsAndTheLogOnlyOnSuccess) {
  int item = 0, owner = 0;
  // The failures come first, so the single hot spare and log line found afterwards can only stem
  // from status 0.
  for (int32_t status : {2, 1, 0}) {
    RequestBlock* block = NewRequestBlock();
    block->item = &item;
    block->owner = &owner;
    FinishMakeHotspare(status, 0x1F, block);  // frees the block (ASan checks)
  }
  ASSERT_EQ(ui.hotspares.size(), 1u);
  EXPECT_EQ(ui.hotspares[0], (std::pair<void*, void*>{&item, &owner}));
  // The argument packs channel and target into two nibbles: 0x1F is channel 1, target 15. The log
  // counts channels from one, hence CHNL 2.
  EXPECT_EQ(Log(), std::string("DRIVE STATE changed in CHNL 2 TARG 15 to HOTSPARE - ") + kTime);

  // On the stack because `FinishFailDrive` stores the status for a waiting caller and does not
  // free the block.
  RequestBlock wait;
  FinishFailDrive(4, 0x21, &wait);
  EXPECT_EQ(wait.status, 4);
  FinishFailDrive(0, 0x21, &wait);
  EXPECT_EQ(Log(), std::string("DRIVE STATE changed in CHNL 2 TARG 15 to HOTSPARE - ") + kTime +
                       "DRIVE FAILED in CHNL 3 TARG 1 - " + kTime);
}

TEST_F(AdapterQueriesTest, DeviceOperationsRestoreTheRowAndPostTheirNoticeOnFailure) {
  struct Case {
    RequestCallback callback;
    int notice;
  };
  int item = 0, row = 0;
  for (const Case c : {Case{FinishRewind, EV_ERR_REWIND}, Case{FinishErase, EV_ERR_ERASE},
                       Case{FinishEject, EV_ERR_EJECT}}) {
    ui.posted.clear();
    ui.restored.clear();
    for (int32_t status : {0, 1}) {
      RequestBlock* block = NewRequestBlock();
      block->item = &item;
      block->extra = &row;
      c.callback(status, 0x2A, block);
    }
    // Two restores but one notice: the row is restored on success and failure alike, while only
    // status 1 posts. The notice carries the channel from zero, so 0x2A gives 2 and 10.
    EXPECT_EQ(ui.restored.size(), 2u);
    EXPECT_EQ(ui.restored[0], (std::pair<void*, void*>{&item, &row}));
    EXPECT_EQ(ui.posted, (std::vector<RecordingUi::Posted>{{c.notice, 2, 10}}));
  }
}

TEST_F(AdapterQueriesTest, StatisticsReachTheMonitorOnlyOnSuccessAndTheRecordsAreFreed) {
  uint8_t sample[192] = {0x11};
  int monitor = 0;
  for (int32_t status : {0, 170}) {
    RequestBlock* block = NewRequestBlock();
    block->data = sample;
    block->owner = &monitor;
    // `item` carries the sample count in a one-byte buffer that is freed with the block, even when
    // status 170 delivers nothing. `data` points at the stack array and must not be freed.
    block->item = NewRequestBuffer(1);
    static_cast<uint8_t*>(block->item)[0] = 4;
    DeliverStatistics(status, 0, block);
  }
  ASSERT_EQ(ui.samples.size(), 1u);
  EXPECT_EQ(ui.samples[0].window, &monitor);
  EXPECT_EQ(ui.samples[0].firstByte, 0x11);
  EXPECT_EQ(ui.samples[0].count, 4);
  RequestBlock* withBuffer = NewRequestBlock();
  withBuffer->data = NewRequestBuffer(4);
  FreeRequestRecordAndBuffer(0, 0, withBuffer);
  FreeRequestRecord(0, 0, NewRequestBlock());
}

TEST(PendingEventQueueTest, RecordsComeOutInOrderAndAnEmptyQueueLeavesOutAlone) {
  PendingEventQueue queue;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(queue.Push({26500 + i, i, 10 * i, 7, 1}), 0);
  PendingEvent out;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(queue.Pop(&out), 26500 + i);
    EXPECT_EQ(out, (PendingEvent{26500 + i, i, 10 * i, 7, 1}));
  }
  // An empty queue answers 0 and does not write to `out`, which therefore still holds the third
  // record.
  EXPECT_EQ(queue.Pop(&out), 0);
  EXPECT_EQ(out.code, 26503);
  queue.Push({1});
  queue.Clear();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
