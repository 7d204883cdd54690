// How a reply frame completes a request of the queue: by the request code its slot holds, the
// reply's status and payload go into the slot's RequestBlock. The slot is neither freed nor
// called back; a caller that waits sees the status leave REQUEST_PENDING and goes on.
//
// | code                       | payload        | the block gets                                  |
// |----------------------------|----------------|-------------------------------------------------|
// | 1 REQ_READ_CONFIG          | hex, 3972 bytes| status; the ConfigImage at data, when it decodes|
// | 3, 5 (device kind, size)   | decimal text   | status; the data word                           |
// | 10 REQ_READ_LOG            | the log text   | status; at most 8000 bytes and a NUL at data    |
// | 16, 18, 21, 26 (starts)    | -              | status; data word 0                             |
// | 17 / 19 / 22, 27 (progress)| -              | status; data word + 25 / + 10 / + 5             |
// | 36 REQ_DRIVER_STATISTICS   | hex, 192 bytes | status; the bytes at data; the next sample      |
// | 37 REQ_DEVICE_INFO         | hex, 72 bytes  | status; the bytes at data                       |
// | 45 REQ_GET_DEVICE_TABLE    | hex, 576 bytes | data: a new 576-byte buffer (the old is freed)  |
// | 2, 4, 6, 8, 9, 11-15, 20, 23, 24, 28-35, 40-42, 44 | - | status                           |
// | 0, 7, 25, 38, 39, 43, above 45 (running ones too) | - | nothing                            |
//
// A row applies only while the slot holds a queued request with a block. A payload that does
// not decode copies nothing (the status is still stored); one that decodes short copies what
// it holds; nothing is copied beyond the row's size.
#pragma once

#include <cstddef>

#include "engine/requests/request_queue.h"
#include "remote/frames.h"
#include "remote/line_status_window.h"

inline constexpr size_t kDeviceTableSize = 576;

// `statusWindow` may be null: no statistics sample is queued then.
void DispatchReplyFrame(const ReplyFrame& frame, RequestQueue& queue, LineStatusWindow* statusWindow);
