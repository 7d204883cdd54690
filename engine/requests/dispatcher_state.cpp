#include "engine/requests/dispatcher_state.h"

int CurrentAdapter = 0;
int8_t ChannelCount = 3;
uint32_t CurrentSession = 0;
bool LoggedIn = false;
uint8_t ViewOnlyMode = 0;
bool ScanFinished = true;
bool SuppressChangeNotice = false;
uint8_t PollGuard = 0;
int32_t EventPollFailures = 0;
bool ExitInProgress = false;
uint32_t AlarmControlValue = 1;
std::array<uint32_t, 3> PredictiveFailureTable{};
AdapterConfigBlock SharedConfigBlock{};
AdapterInfo SharedAdapterInfo{};
std::array<uint8_t, 8> SharedChannelAnswer{};
ReconstructionRequest SharedReconstructionRequest{};
AdapterEvent LastAdapterEvent{};
std::array<int32_t, REQUEST_SLOTS> WaitPassCounters{};
uint8_t LastBatteryAdapter = 255;

void ResetDispatcherStateForTest() {
  CurrentAdapter = 0;
  ChannelCount = 3;
  CurrentSession = 0;
  LoggedIn = false;
  ViewOnlyMode = 0;
  ScanFinished = true;
  SuppressChangeNotice = false;
  PollGuard = 0;
  EventPollFailures = 0;
  ExitInProgress = false;
  AlarmControlValue = 1;
  PredictiveFailureTable.fill(0);
  SharedConfigBlock = AdapterConfigBlock{};
  SharedAdapterInfo = AdapterInfo{};
  SharedChannelAnswer.fill(0);
  SharedReconstructionRequest = ReconstructionRequest{};
  LastAdapterEvent = AdapterEvent{};
  WaitPassCounters.fill(0);
  LastBatteryAdapter = 255;
}
