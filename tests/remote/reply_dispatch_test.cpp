// Replies completing the requests of a real request queue. Before a login no dispatcher pass
// runs, so every request queued stays in its slot, as the deferred ones do, for the reply.
#include "remote/reply_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/config/config_image.h"
#include "engine/logs/log_file.h"
#include "engine/requests/adapter_queries.h"
#include "engine/requests/dispatcher_state.h"
#include "platform/base/byte_order.h"
#include "remote/hex_bytes.h"

namespace {

// Tests put a pending block into a real queue, send a reply to its slot and read the block back.
// The reply goes through EncodeReplyFrame and DecodeReplyFrame before DispatchReplyFrame, so the
// frame format is exercised as well. The fixture shares the queue, the window handed to the
// dispatcher, which stays null unless a test sets it, and the list of blocks TearDown frees.
// Several tests answer the same slot more than once, which works because a reply leaves the
// request in place.
class ReplyDispatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetEngineStateForTest();
    // The sender only counts and reports success, so a request that was run instead of answered is
    // caught by the check in TearDown.
    queue = std::make_unique<RequestQueue>([this](CommandWord, int32_t, int32_t, int32_t, uint32_t*, void*) {
      ++commandsSent;
      return CMD_OK;
    });
  }
  void TearDown() override {
    EXPECT_EQ(commandsSent, 0);  // the replies did it all; nothing went to the adapter
    for (RequestBlock* b : blocks) {
      // The buffer goes first, because its pointer is held in the block. Reading b->data this late
      // also picks up a buffer that a reply swapped in.
      FreeRequestBuffer(b->data);
      FreeRequestBlock(b);
    }
  }
  // A pending block with a zeroed data buffer of `size` bytes, queued with `code`.
  RequestBlock* Queue(int32_t code, size_t size, int32_t word = 0, int* slot = nullptr) {
    RequestBlock* block = NewRequestBlock();
    block->status = REQUEST_PENDING;
    block->data = NewRequestBuffer(size);
    WriteDataWord(block, word);
    // Recorded before the enqueue is checked, so TearDown frees the block even when no slot was
    // given.
    blocks.push_back(block);
    int index = queue->Enqueue(code, 0, nullptr, block);
    // ASSERT_GE would not compile here, since gtest's fatal checks need a function returning void.
    // Callers that depend on the slot check it themselves.
    EXPECT_GE(index, 0);
    if (slot) *slot = index;
    return block;
  }
  void Reply(int slot, int32_t status, const std::string& payload) {
    std::vector<uint8_t> bytes = EncodeReplyFrame(slot, status, payload);
    ReplyFrame frame;
    ASSERT_EQ(DecodeReplyFrame(bytes, frame), FrameRead::kFrame);
    DispatchReplyFrame(frame, *queue, window);
  }
  static std::string Hex(const std::vector<uint8_t>& bytes) { return BytesToHex(bytes); }
  // Bytes wrap modulo 256: seed 1 gives 1, 8, 15 and so on. As 7 is odd, no value repeats within
  // 256 bytes, so a shifted copy does not compare equal.
  static std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  }
  // Takes a snapshot of the first n bytes; n must not exceed the size of the block's buffer.
  static std::vector<uint8_t> DataOf(const RequestBlock* b, size_t n) {
    const auto* d = static_cast<const uint8_t*>(b->data);
    return std::vector<uint8_t>(d, d + n);
  }

  std::unique_ptr<RequestQueue> queue;
  int commandsSent = 0;
  std::vector<RequestBlock*> blocks;
  LineStatusWindow* window = nullptr;
};

// The rows fall into groups. A numeric payload is parsed into the word, and "12ab" leaves it at 9
// while status 1 is still stored. Start requests zero the word, progress requests move 50 to 75,
// 60 or 55, others store only the status, and the last group ignores the reply altogether.
TEST_F(ReplyDispatchTest, EachCodeLeavesItsRowInTheBlock) {
  struct Case {
    const char* name;
    int32_t code;
    // Kept nonzero so that a word set to 0 can be told from one left alone.
    int32_t word;          // the data word before the reply
    std::string payload;
    int32_t status;        // the block's status after it (REQUEST_PENDING: untouched)
    int32_t wordAfter;
  } cases[] = {
      {"device kind", REQ_GET_DEVICE_KIND, 9, "5", 2, 5},
      {"device size", REQ_GET_DEVICE_SIZE, 9, "4194304", 0, 4194304},
      {"device size, not a number", REQ_GET_DEVICE_SIZE, 9, "12ab", 1, 9},
      {"initialize", REQ_INITIALIZE, 9, "", 0, 0},
      {"check consistency", REQ_CHECK_CONSISTENCY, 9, "", 0, 0},
      {"rebuild", REQ_START_REBUILD, 9, "", 4, 0},
      {"diagnostics", REQ_START_DIAGNOSTICS, 9, "", 0, 0},
      {"initialize progress", REQ_INITIALIZE_PROGRESS, 50, "", 0, 75},
      {"check progress", REQ_CHECK_CONSISTENCY_PROGRESS, 50, "", 0, 60},
      {"rebuild progress", REQ_REBUILD_PROGRESS, 50, "", 3, 55},
      {"diagnostic progress", REQ_DIAG_PROGRESS, 50, "", 0, 55},
      {"write config", REQ_WRITE_CONFIG, 9, "", 6, 9},
      {"reserved 4", REQ_RESERVED_4, 9, "", 6, 9},
      {"clear log", REQ_CLEAR_LOG, 9, "", 1, 9},
      {"format", REQ_FORMAT_DEVICE, 9, "", 0, 9},
      {"make online", REQ_MAKE_ONLINE, 9, "", 2, 9},
      {"logout", REQ_LOGOUT, 9, "", 0, 9},
      {"eject", REQ_EJECT, 9, "", 7, 9},
      {"clear config", REQ_CLEAR_CONFIG, 9, "", 0, 9},
      {"reserved 7", REQ_RESERVED_7, 9, "", REQUEST_PENDING, 9},
      {"reserved 25", REQ_RESERVED_25, 9, "", REQUEST_PENDING, 9},
      {"reserved 38", REQ_RESERVED_38, 9, "", REQUEST_PENDING, 9},
      {"reserved 39", REQ_RESERVED_39, 9, "", REQUEST_PENDING, 9},
      {"reserved 43", REQ_RESERVED_43, 9, "", REQUEST_PENDING, 9},
      {"rebuild rate", REQ_GET_REBUILD_RATE, 9, "", REQUEST_PENDING, 9},
      {"channel count", REQ_GET_CHANNEL_COUNT, 9, "", REQUEST_PENDING, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int slot = -1;
    RequestBlock* block = Queue(c.code, 16, c.word, &slot);
    ASSERT_GE(slot, 0);
    // Rows expected to stay pending are sent status 5, since sending REQUEST_PENDING itself could
    // not show whether the status was stored.
    Reply(slot, c.status == REQUEST_PENDING ? 5 : c.status, c.payload);
    EXPECT_EQ(block->status, c.status);
    EXPECT_EQ(ReadDataWord(block), c.wordAfter);
    EXPECT_EQ(queue->Slot(slot).code, c.code);  // the slot is neither freed nor run
  }
}

TEST_F(ReplyDispatchTest, ByteRowsCopyWhatDecodedAndNoMore) {
  int slot = -1;
  // Buffer and payload are both 8 bytes longer than the record, so only the limit of
  // DEVICE_INFO_SIZE stops the copy before the 0xEE bytes.
  RequestBlock* info = Queue(REQ_DEVICE_INFO, DEVICE_INFO_SIZE + 8, 0, &slot);
  std::memset(info->data, 0xEE, DEVICE_INFO_SIZE + 8);
  std::vector<uint8_t> record = Pattern(DEVICE_INFO_SIZE + 8, 1);
  Reply(slot, 0, Hex(record));
  EXPECT_EQ(info->status, 0);
  EXPECT_EQ(DataOf(info, DEVICE_INFO_SIZE), std::vector<uint8_t>(record.begin(), record.begin() + DEVICE_INFO_SIZE));
  EXPECT_EQ(static_cast<uint8_t*>(info->data)[DEVICE_INFO_SIZE], 0xEE);

  // Decoded short: only what it holds.
  RequestBlock* stats = Queue(REQ_DRIVER_STATISTICS, DRIVE_STATISTICS_SIZE, 0, &slot);
  std::memset(stats->data, 0xEE, DRIVE_STATISTICS_SIZE);
  // Four hex digits decode to two bytes, so the third byte keeps its fill.
  Reply(slot, 0, "0102");
  EXPECT_EQ(DataOf(stats, 3), (std::vector<uint8_t>{1, 2, 0xEE}));

  // Failing to decode copies nothing; the status is still stored.
  RequestBlock* failed = Queue(REQ_DEVICE_INFO, DEVICE_INFO_SIZE, 0, &slot);
  std::memset(failed->data, 0xEE, DEVICE_INFO_SIZE);
  // The first pair is valid hex, so this also shows that 01 is not copied before the bad pair is
  // found.
  Reply(slot, 3, "01zz");
  EXPECT_EQ(failed->status, 3);
  EXPECT_EQ(DataOf(failed, 2), (std::vector<uint8_t>{0xEE, 0xEE}));
}

TEST_F(ReplyDispatchTest, TheLogCopiesTheTextAsItCameAndEndsItWithANul) {
  int slot = -1;
  RequestBlock* block = Queue(REQ_READ_LOG, kLogTailBufferSize, 0, &slot);
  // The length is given because the text holds a NUL, where the plain constructor would stop after
  // 12 characters.
  std::string text("line 1\r\nline\0 2\r\n", 17);
  Reply(slot, 0, text);
  EXPECT_EQ(block->status, 0);
  // This pointer is used again after the second reply, which relies on a log reply filling the
  // existing buffer and not replacing it.
  auto* data = static_cast<const char*>(block->data);
  EXPECT_EQ(std::string(data, text.size()), text);
  EXPECT_EQ(data[text.size()], '\0');

  // A longer log keeps its first 8000 bytes: the buffer is never passed.
  std::memset(block->data, 'x', kLogTailBufferSize);
  Reply(slot, 0, std::string(9990, 'L'));
  EXPECT_EQ(std::string(data, kLogTailBytes), std::string(kLogTailBytes, 'L'));
  // The buffer was filled with 'x', so this NUL must have been written by the second reply.
  EXPECT_EQ(data[kLogTailBytes], '\0');
}

TEST_F(ReplyDispatchTest, AConfigurationIsStoredOnlyWhenAWholeImageDecodes) {
  ConfigImage sent;
  sent.logicalDriveCount = 1;
  sent.logicalDrives[0].raidLevel = kRaid5;
  sent.logicalDrives[0].stripeCode = 4;
  sent.logicalDrives[0].columns = 3;
  for (int c = 0; c < 3; ++c) {
    sent.logicalDrives[0].spans[static_cast<size_t>(c)].spanLevels = 1;
    sent.logicalDrives[0].spans[static_cast<size_t>(c)].drives[0] = {0, static_cast<uint8_t>(c), 0, 4096};
  }
  sent.devices[2] = DeviceEntry{DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, 8192};
  ConfigImageBytes bytes = EncodeConfigImage(sent);
  std::string hex = BytesToHex(bytes);
  // Hex takes two characters per byte, and the whole image has to fit in a single reply.
  ASSERT_LE(hex.size(), kMaxReplyPayload);

  // These blocks bypass Queue because their data is a ConfigImage made with new. They must not
  // enter the blocks list, whose buffers TearDown frees with FreeRequestBuffer.
  auto queueImage = [&](int* slot) {
    RequestBlock* block = NewRequestBlock();
    block->status = REQUEST_PENDING;
    auto* image = new ConfigImage;
    // A marker: 7 differs from the 1 in the sent image and the 9 in the bad one, so an untouched
    // image is recognizable.
    image->logicalDriveCount = 7;
    block->data = image;
    *slot = queue->Enqueue(REQ_READ_CONFIG, 0, nullptr, block);
    return block;
  };
  auto release = [](RequestBlock* block) {
    delete static_cast<ConfigImage*>(block->data);
    FreeRequestBlock(block);
  };
  int slot = -1;
  RequestBlock* whole = queueImage(&slot);
  Reply(slot, 0, hex);
  EXPECT_EQ(whole->status, 0);
  EXPECT_EQ(*static_cast<ConfigImage*>(whole->data), sent);
  release(whole);

  std::vector<uint8_t> bad(bytes.begin(), bytes.end());
  bad[0] = 9;  // nine logical drives: does not decode
  // The rows fail at different stages: 200 digits give only 100 bytes, "zz" breaks the hex at full
  // length, and the last is valid hex of full length whose contents are refused. The status is
  // stored in each case.
  struct Case {
    const char* name;
    std::string payload;
  } cases[] = {
      {"short", hex.substr(0, 200)},
      {"not hex", "zz" + hex.substr(2)},
      {"does not decode", BytesToHex(bad)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestBlock* block = queueImage(&slot);
    Reply(slot, 2, c.payload);
    EXPECT_EQ(block->status, 2);
    EXPECT_EQ(static_cast<ConfigImage*>(block->data)->logicalDriveCount, 7);
    release(block);
  }
}

TEST_F(ReplyDispatchTest, TheDeviceTableReplacesItsBufferAndFreesTheOldOne) {
  int slot = -1;
  // Eight bytes are too few for the table, so the reply has to bring its own buffer.
  RequestBlock* block = Queue(REQ_GET_DEVICE_TABLE, 8, 0, &slot);
  void* old = block->data;
  std::vector<uint8_t> table = Pattern(kDeviceTableSize, 3);
  Reply(slot, 4, Hex(table));
  EXPECT_NE(block->data, old);  // under ASan the old buffer would show as a leak
  // Status 4 was sent but is not stored: this request takes the data and stays pending.
  EXPECT_EQ(block->status, REQUEST_PENDING);
  EXPECT_EQ(DataOf(block, kDeviceTableSize), table);

  Reply(slot, 0, "0A0B");  // short: the rest of the new buffer is zero
  std::vector<uint8_t> expected(kDeviceTableSize, 0);
  expected[0] = 10;
  expected[1] = 11;
  EXPECT_EQ(DataOf(block, kDeviceTableSize), expected);
  void* kept = block->data;
  // Text that is not hex must leave the buffer from the previous reply in place.
  Reply(slot, 0, "nothex");
  EXPECT_EQ(block->data, kept);
}

TEST_F(ReplyDispatchTest, FreeSlotsSlotsWithoutABlockAndRunningOnesAreUntouched) {
  // Lives on the stack, so it is kept out of the blocks TearDown frees.
  RequestBlock stray{};
  stray.status = REQUEST_PENDING;
  Reply(10, 0, "");  // free
  int slot = queue->Enqueue(REQ_MAKE_ONLINE, 0, nullptr, nullptr);
  ASSERT_GE(slot, 0);
  Reply(slot, 0, "");  // no block
  EXPECT_EQ(queue->Slot(slot).code, REQ_MAKE_ONLINE);
  // Adding REQ_RUNNING to the code marks the request as running, and a reply must then leave its
  // block alone.
  int running = queue->Enqueue(REQ_FORMAT_DEVICE + REQ_RUNNING, 0, nullptr, &stray);
  Reply(running, 0, "");
  EXPECT_EQ(stray.status, REQUEST_PENDING);
  ReplyFrame outside;
  // The frame is filled in directly, without Reply, and the call only has to return, as nothing is
  // checked afterwards.
  outside.slot = 64;
  DispatchReplyFrame(outside, *queue, nullptr);
}

// Lets a test switch the monitor on and record the samples the dispatcher asks for. The queue
// pointer must be set before a reply arrives with the monitor on, because QueueStatisticsSample
// enqueues through it.
struct MonitorWindow : LineStatusWindow {
  bool PerformanceMonitorOn() const override { return on; }
  void QueueStatisticsSample() override {
    RequestBlock* block = NewRequestBlock();
    block->data = NewRequestBuffer(DRIVE_STATISTICS_SIZE);
    samples.push_back(block);
    queue->Enqueue(REQ_DRIVER_STATISTICS, logicalDrives, nullptr, block);
  }
  void ShowModemActivity(const char*) override {}
  bool on = false;
  int32_t logicalDrives = 2;
  RequestQueue* queue = nullptr;
  std::vector<RequestBlock*> samples;
};

TEST_F(ReplyDispatchTest, StatisticsWithTheMonitorOnQueueOneNextSample) {
  MonitorWindow monitor;
  monitor.queue = queue.get();
  window = &monitor;
  int slot = -1;
  RequestBlock* block = Queue(REQ_DRIVER_STATISTICS, DRIVE_STATISTICS_SIZE, 0, &slot);
  std::vector<uint8_t> sample = Pattern(DRIVE_STATISTICS_SIZE, 9);
  Reply(slot, 0, Hex(sample));
  EXPECT_EQ(DataOf(block, DRIVE_STATISTICS_SIZE), sample);
  EXPECT_TRUE(monitor.samples.empty());

  monitor.on = true;
  // The same slot is answered again, now with the monitor on, so the switch alone accounts for the
  // new sample.
  Reply(slot, 0, Hex(sample));
  ASSERT_EQ(monitor.samples.size(), 1u);
  int queued = 0;
  // The answered request has the same code and is still queued, so the block pointer is compared
  // too.
  for (int i = 0; i < REQUEST_SLOTS; ++i)
    if (queue->Slot(i).code == REQ_DRIVER_STATISTICS && queue->Slot(i).block == monitor.samples[0]) {
      ++queued;
      EXPECT_EQ(queue->Slot(i).arg, 2);
    }
  EXPECT_EQ(queued, 1);
  // The monitor is destroyed when the test body ends, so its blocks are handed to the fixture for
  // TearDown to free.
  for (RequestBlock* b : monitor.samples) blocks.push_back(b);
}

}  // namespace
