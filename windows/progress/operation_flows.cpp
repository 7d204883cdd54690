#include "windows/progress/operation_flows.h"

namespace {
// Not built yet: the flow ends at once.
int EndFlow(int32_t status, RequestBlock* block) {
  if (block == nullptr) return 0;
  block->status = status;
  FreeRequestBuffer(block->data);
  FreeRequestBlock(block);
  return 0;
}
}  // namespace

int OnStartDeviceDone(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnRebuildStarted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnRebuildProgress(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnRebuildAborted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnFormatDone(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnInitializeStarted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnInitializeProgress(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnInitializeAborted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnCheckConsistencyStarted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnCheckConsistencyProgress(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnCheckConsistencyAborted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnDiagnosticsStarted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnDiagnosticsProgress(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnDiagnosticsAborted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnTimedTestDone(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnReconstructionStarted(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnReconstructionProgress(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnReconstructionQueried(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnFlushCacheDone(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnLogFileRead(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
int OnLogFileCleared(int32_t status, int32_t, RequestBlock* block) { return EndFlow(status, block); }
