// The engine's program-wide state is three objects, one per part of the engine, each holding
// the values the system names under those names, with their start values written once in the
// object's own header:
//   Dispatcher()  engine/requests/dispatcher_state.h  the dispatcher, its queries, the pending
//                                                     events and the shared configuration tables
//   Sessions()    engine/sessions/session_state.h     the port scan, the sessions, the chunked
//                                                     transfers, the device operation tables
//   Logs()        engine/logs/log_state.h             RAID.LOG, the alerts and the event log
// Nothing else in the engine outlives a call.
#pragma once

// Every value of the three objects back to its start value: open sessions are closed (their
// semaphore with them), the kept port handles are closed and the port scan armed again. Where
// RAID.LOG lives and the clock of its lines stay as set. For tests: the program starts with
// these values and never goes back to them. REQUIRES: no worker thread is running.
void ResetEngineStateForTest();
