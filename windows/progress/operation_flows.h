// The long-operation flows: chains of completion callbacks that the request dispatcher calls
// one after the other. Each stores the status in the block first, updates the views and the
// log, and queues the next step with the same block and argument; the last one closes the
// monitor, logs the end, tells the action button, posts the outcome notice on failure and frees
// the block and its buffer (exactly once).
//
// The argument is channel*16+target for the drive flows and the logical drive (0-7) for the
// logical-drive flows. Block fields: data the progress value (or the flow's buffer), owner the
// window of the current step, context the RequestQueue (the MainWindow for format), item the
// DeviceItem or LogicalDriveButton, extra the row button or the LDISP prompt.
#pragma once

#include <cstdint>

#include "engine/requests/request_block.h"

// Rebuild: REQ_START_DEVICE, REQ_START_REBUILD, REQ_REBUILD_PROGRESS, REQ_ABORT_REBUILD.
int OnStartDeviceDone(int32_t status, int32_t arg, RequestBlock* block);
int OnRebuildStarted(int32_t status, int32_t arg, RequestBlock* block);
int OnRebuildProgress(int32_t status, int32_t arg, RequestBlock* block);
int OnRebuildAborted(int32_t status, int32_t arg, RequestBlock* block);
// Format: REQ_FORMAT_DEVICE (context is the MainWindow).
int OnFormatDone(int32_t status, int32_t arg, RequestBlock* block);
// Initialize: REQ_INITIALIZE, REQ_INITIALIZE_PROGRESS, REQ_ABORT_INITIALIZE.
int OnInitializeStarted(int32_t status, int32_t arg, RequestBlock* block);
int OnInitializeProgress(int32_t status, int32_t arg, RequestBlock* block);
int OnInitializeAborted(int32_t status, int32_t arg, RequestBlock* block);
// Check consistency: REQ_CHECK_CONSISTENCY, its progress and abort.
int OnCheckConsistencyStarted(int32_t status, int32_t arg, RequestBlock* block);
int OnCheckConsistencyProgress(int32_t status, int32_t arg, RequestBlock* block);
int OnCheckConsistencyAborted(int32_t status, int32_t arg, RequestBlock* block);
// Diagnostics: REQ_START_DIAGNOSTICS, REQ_DIAG_PROGRESS, REQ_ABORT_DIAGNOSTICS; the timed test
// (category 2) REQ_WAIT_PASSES.
int OnDiagnosticsStarted(int32_t status, int32_t arg, RequestBlock* block);
int OnDiagnosticsProgress(int32_t status, int32_t arg, RequestBlock* block);
int OnDiagnosticsAborted(int32_t status, int32_t arg, RequestBlock* block);
int OnTimedTestDone(int32_t status, int32_t arg, RequestBlock* block);
// Reconstruction: REQ_RECONSTRUCT kinds 0-3, REQ_RECONSTRUCTION_PROGRESS; kind 4 (the query of
// a reconstruction already running) completes in OnReconstructionQueried.
int OnReconstructionStarted(int32_t status, int32_t arg, RequestBlock* block);
int OnReconstructionProgress(int32_t status, int32_t arg, RequestBlock* block);
int OnReconstructionQueried(int32_t status, int32_t arg, RequestBlock* block);
// Short flows, owner the main window: REQ_FLUSH_CACHE, REQ_READ_LOG, REQ_CLEAR_LOG. Each clears
// the main window's pending-operation word (the read log on failure only: on success the log
// window takes the buffer with EV_LOGFILE_READY).
int OnFlushCacheDone(int32_t status, int32_t arg, RequestBlock* block);
int OnLogFileRead(int32_t status, int32_t arg, RequestBlock* block);
int OnLogFileCleared(int32_t status, int32_t arg, RequestBlock* block);
