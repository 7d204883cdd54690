// The program-wide state of the request dispatcher and of the queries it runs. User-interface
// thread only: nothing here is locked, and the worker threads never touch it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/adapter_config_block.h"
#include "engine/events/adapter_info.h"
#include "engine/events/event_poll.h"
#include "engine/requests/reconstruction_request.h"

constexpr int REQUEST_SLOTS = 64;

// The adapter of every command word (but the session and adapter-count commands, which carry
// adapter 0); the adapter panel sets it. 0 at start.
extern int CurrentAdapter;
// The adapter's channels in use, 1 to 3; bounds the configuration conversions. 3 at start.
extern int8_t ChannelCount;
// The session number PCMD_OPEN_SESSION answered (0, the all-access session, at start).
extern uint32_t CurrentSession;
// 1 after a successful login; 0 at start, after a failed login and from the start of a logout.
extern bool LoggedIn;
// The access mode asked for at login: 0 all access, 1 view only.
extern uint8_t ViewOnlyMode;
// Cleared while the adapter panel re-reads and re-scans; the scan-bound codes wait. 1 at start.
extern bool ScanFinished;
// While set, the next device-change event of the tail poll is eaten.
extern bool SuppressChangeNotice;
// Set while an event poll is under way and while a notification it posted waits for the main
// loop; whoever takes the notification off the pending queue clears it.
extern uint8_t PollGuard;
// Failed event polls since the last successful one; the next pass ends the program.
extern int32_t EventPollFailures;
// Set once the fatal exit has begun: every pass returns at once.
extern bool ExitInProgress;
// The byte sent with and answered by OP_ALARM_CONTROL (1 at start).
extern uint32_t AlarmControlValue;
// Two bits per target, one word per channel; re-read after every configuration read and
// every predictive-failure event.
extern std::array<uint32_t, 3> PredictiveFailureTable;
// The buffer of every configuration read and write the dispatcher sends.
extern AdapterConfigBlock SharedConfigBlock;
// The answer of OP_ADAPTER_INQUIRY for requests 49 and 64 and ReadAdapterInquiry.
extern AdapterInfo SharedAdapterInfo;
// The 8-byte answer of OP_GET_CHANNEL_INFO.
extern std::array<uint8_t, 8> SharedChannelAnswer;
// The last successful reconstruction request or answer (the detail window reads it).
extern ReconstructionRequest SharedReconstructionRequest;
// The event of the last tail poll.
extern AdapterEvent LastAdapterEvent;
// REQ_WAIT_PASSES counters, one per queue slot (a per-device counter would be shared by two
// requests for the same device, and its index would come from the caller).
extern std::array<int32_t, REQUEST_SLOTS> WaitPassCounters;
// The adapter whose battery state was last reported; 255 (none) at start.
extern uint8_t LastBatteryAdapter;

// Everything above back to its start value (tests; the program starts with them).
void ResetDispatcherStateForTest();
