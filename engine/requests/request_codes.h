// The request codes of the request queue (REQ_), the notifications its tail poll produces and
// the poll device's own event. Wire numbers: the remote link and every window use them, so
// they are frozen.
#pragma once

#include <cstdint>

enum RequestCode : int32_t {
  REQ_NONE = 0,
  REQ_READ_CONFIG = 1,
  REQ_WRITE_CONFIG = 2,
  REQ_GET_DEVICE_KIND = 3,
  REQ_RESERVED_4 = 4,
  REQ_GET_DEVICE_SIZE = 5,
  REQ_WAIT_PASSES = 6,
  REQ_RESERVED_7 = 7,
  REQ_RESERVED_8 = 8,
  REQ_RESERVED_9 = 9,
  REQ_READ_LOG = 10,
  REQ_CLEAR_LOG = 11,
  REQ_RESERVED_12 = 12,
  REQ_RESERVED_13 = 13,
  REQ_FLUSH_CACHE = 14,
  REQ_RESERVED_15 = 15,
  REQ_INITIALIZE = 16,
  REQ_INITIALIZE_PROGRESS = 17,
  REQ_CHECK_CONSISTENCY = 18,
  REQ_CHECK_CONSISTENCY_PROGRESS = 19,
  REQ_START_DEVICE = 20,
  REQ_START_REBUILD = 21,
  REQ_REBUILD_PROGRESS = 22,
  REQ_ABORT_REBUILD = 23,
  REQ_FORMAT_DEVICE = 24,
  REQ_RESERVED_25 = 25,
  REQ_START_DIAGNOSTICS = 26,
  REQ_DIAG_PROGRESS = 27,
  REQ_ABORT_DIAGNOSTICS = 28,
  REQ_MAKE_ONLINE = 29,
  REQ_FAIL_DRIVE = 30,
  REQ_MAKE_HOTSPARE = 31,
  REQ_SPIN_UP = 32,
  REQ_SPIN_DOWN = 33,
  REQ_LOGIN = 34,
  REQ_LOGOUT = 35,
  REQ_DRIVER_STATISTICS = 36,
  REQ_DEVICE_INFO = 37,
  REQ_RESERVED_38 = 38,
  REQ_RESERVED_39 = 39,
  REQ_REWIND = 40,
  REQ_ERASE = 41,
  REQ_EJECT = 42,
  REQ_RESERVED_43 = 43,
  REQ_CLEAR_CONFIG = 44,
  REQ_GET_DEVICE_TABLE = 45,
  REQ_CHANGE_POLICY = 46,
  REQ_GET_REBUILD_RATE = 47,
  REQ_SET_REBUILD_RATE = 48,
  REQ_LIST_ADAPTERS = 49,
  REQ_ADAPTER_INQUIRY = 50,
  REQ_DEACTIVATE_CHANNEL = 51,
  REQ_ACTIVATE_CHANNEL = 52,
  REQ_SET_TERMINATION = 53,
  REQ_GET_CHANNEL_INFO = 54,
  REQ_ABORT_INITIALIZE = 55,
  REQ_ABORT_CHECK_CONSISTENCY = 56,
  REQ_ALARM_QUERY = 57,
  REQ_ALARM_DISABLE = 58,
  REQ_ALARM_ENABLE = 59,
  REQ_ALARM_ACTION_2 = 60,
  REQ_RECONSTRUCT = 61,
  REQ_RECONSTRUCTION_PROGRESS = 62,
  REQ_RESERVED_63 = 63,
  REQ_GET_CHANNEL_COUNT = 64,
  REQ_ENCLOSURE_ALARM_TEST = 65,
  REQ_ENCLOSURE_ALARM_SILENCE = 66,
  REQ_DEVICE_SELF_TEST = 67,
  REQ_ENCLOSURE_STATUS = 68,
  REQ_RESERVED_69 = 69,
  REQ_READ_ENCLOSURE = 70,
  REQ_RESERVED_71 = 71,
};

constexpr int32_t REQ_LAST = REQ_RESERVED_71;
// Added to a slot's code while its request runs or waits for a worker thread's completion.
constexpr int32_t REQ_RUNNING = 128;

// The status of a RequestBlock while its request is queued.
constexpr int32_t REQUEST_PENDING = 100;
// The status the progress requests report when the operation has reached 100 percent.
constexpr int32_t REQUEST_COMPLETE = 3;

// Notifications the tail poll leaves for the main loop.
constexpr int32_t EV_NOTIFY_CONFIG_CHANGED = 26501;
constexpr int32_t EV_NOTIFY_ENCLOSURE = 26502;  // an enclosure's status changed: the alert button
constexpr int32_t EV_NOTIFY_PREDICTIVE_FAILURE = 26504;
constexpr int32_t EV_NOTIFY_ADAPTER_CHANGED = 26505;

// Sent to the poll device by windows that want a dispatcher pass at once.
constexpr int32_t EV_POLL_NOW = 35000;
