// The program-wide state of the request dispatcher, the queries it runs and the pending events
// it leaves: one object, reached through Dispatcher(), its fields named as the system names
// them and their start values written here only. User-interface thread only: nothing here is
// locked, and the worker threads never touch it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/adapter_config_block.h"
#include "engine/config/config_arithmetic.h"
#include "engine/events/adapter_info.h"
#include "engine/events/event_poll.h"
#include "engine/requests/reconstruction_request.h"

constexpr int REQUEST_SLOTS = 64;
// The identify answer of PCMD_IDENTIFY_DEVICE and a logical drive's block 0 (adapter_queries.h).
constexpr uint32_t IDENTIFY_ANSWER_SIZE = 39;
constexpr uint32_t LD_BLOCK0_SIZE = 512;

class EngineUserInterface;
class PendingEventQueue;
class RequestQueue;

struct DispatcherState {
  // The adapter of every command word (but the session and adapter-count commands, which carry
  // adapter 0); the adapter panel sets it.
  int CurrentAdapter = 0;
  // The adapter's channels in use, 1 to 3; bounds the configuration conversions.
  int8_t ChannelCount = 3;
  // The session number PCMD_OPEN_SESSION answered (0, the all-access session, at start).
  uint32_t CurrentSession = 0;
  // 1 after a successful login; 0 at start, after a failed login and from the start of a logout.
  bool LoggedIn = false;
  // The access mode asked for at login: 0 all access, 1 view only.
  uint8_t ViewOnlyMode = 0;
  // Cleared while the adapter panel re-reads and re-scans; the scan-bound codes wait.
  bool ScanFinished = true;
  // While set, the next device-change event of the tail poll is eaten.
  bool SuppressChangeNotice = false;
  // Set while an event poll is under way and while a notification it posted waits for the main
  // loop; whoever takes the notification off the pending queue clears it.
  uint8_t PollGuard = 0;
  // Failed event polls since the last successful one; the next pass ends the program.
  int32_t EventPollFailures = 0;
  // Set once the fatal exit has begun: every pass returns at once.
  bool ExitInProgress = false;
  // The byte sent with and answered by OP_ALARM_CONTROL.
  uint32_t AlarmControlValue = 1;
  // Two bits per target, one word per channel; re-read after every configuration read and
  // every predictive-failure event.
  std::array<uint32_t, 3> PredictiveFailureTable{};
  // The buffer of every configuration read and write the dispatcher sends.
  AdapterConfigBlock SharedConfigBlock{};
  // The answer of OP_ADAPTER_INQUIRY for requests 49 and 64 and ReadAdapterInquiry.
  AdapterInfo SharedAdapterInfo{};
  // The 8-byte answer of OP_GET_CHANNEL_INFO.
  std::array<uint8_t, 8> SharedChannelAnswer{};
  // The last successful reconstruction request or answer (the detail window reads it).
  ReconstructionRequest SharedReconstructionRequest{};
  // The event of the last tail poll.
  AdapterEvent LastAdapterEvent{};
  // REQ_WAIT_PASSES counters, one per queue slot (a per-device counter would be shared by two
  // requests for the same device, and its index would come from the caller).
  std::array<int32_t, REQUEST_SLOTS> WaitPassCounters{};

  // The adapter whose battery state was last reported; 255, none, at start.
  uint8_t LastBatteryAdapter = 255;
  // The last identify answer and the last block 0 the queries read; they stay until the next.
  std::array<uint8_t, IDENTIFY_ANSWER_SIZE> SharedIdentifyAnswer{};
  std::array<uint8_t, LD_BLOCK0_SIZE> SharedBlock0{};
  // The configuration arithmetic's one free-space table: the windows read what the last
  // computation left in it.
  ArrayFreeSpaceTable SharedArrayFreeSpace{};

  // The queue PostNotification fills (the poll device publishes its own); not owned.
  PendingEventQueue* PublishedPendingEvents = nullptr;
  // The main window's request queue, published for the replies of the remote line; not owned.
  RequestQueue* PublishedRequestQueue = nullptr;
  // The user interface the shell registers at start-up; not owned.
  EngineUserInterface* UserInterface = nullptr;
};

DispatcherState& Dispatcher();
