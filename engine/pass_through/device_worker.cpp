/*
 * Runs a command record on a thread of its own. StartCommandThread hands the record over, and
 * CommandThreadMain picks the body by pseudo-opcode: the long device operations are sent here, the
 * diagnostic goes to its own loop. A long operation sends one prepared packet, frees all it owns,
 * and then reports through the result, tag and finished bytes in DeviceOps.
 */
#include "engine/pass_through/device_worker.h"

#include "engine/pass_through/device_command.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/sessions/session_state.h"
#include "protocol/opcodes.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

namespace {

DWORD WINAPI CommandThreadEntry(LPVOID parameter) {
  CommandThreadMain(static_cast<CommandThreadRecord*>(parameter));
  return 0;
}

void RunLongDeviceOperation(std::unique_ptr<CommandThreadRecord> record) {
  // This result stands when the port cannot be opened, so that case is still reported as finished.
  CommandResult result = CMD_NO_ANSWER;
  HANDLE own = CreateFileA(record->portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (own != INVALID_HANDLE_VALUE) {
    result = SendPreparedPassThrough(own, *record->packet);
    CloseHandle(own);
  }
  // The box holds up this thread, so the operation is reported only after the user closes it.
  if (IsCommandFailure(result)) MessageBoxA(nullptr, "", "Sync Thread Error", MB_OK);

  // The index, adapter and tag are copied out because the record is gone by the time they are
  // stored.
  int index = DeviceOpTables::Index(record->adapter, record->channel, record->target);
  uint8_t adapter = record->adapter;
  uint8_t tag = record->tag;
  // Everything the thread owns goes before the report, so that nothing of it is left once
  // the user-interface thread sees the operation finished.
  record.reset();
  if (index < 0) return;
  DeviceOpTables& ops = Sessions().DeviceOps;
  ops.result[index].store(static_cast<uint8_t>(result), std::memory_order_relaxed);
  ops.tag[index].store(tag, std::memory_order_relaxed);
  // This must stay the last store: its release order makes the result and tag visible to a reader
  // that sees the new count.
  ops.finished[adapter].fetch_add(1, std::memory_order_release);
}

}  // namespace

void CommandThreadMain(CommandThreadRecord* raw) {
  std::unique_ptr<CommandThreadRecord> record(raw);
  if (!record) return;
  switch (record->pseudoOpcode) {
    case PCMD_FORMAT_DEVICE:
    case PCMD_ERASE_DEVICE:
    case PCMD_REWIND_DEVICE:
    case PCMD_EJECT_DEVICE:
      if (record->packet) {
        RunLongDeviceOperation(std::move(record));
        return;
      }
      break;
    case PCMD_START_DIAGNOSTICS:
      if (record->packet) {
        RunDiskDiagnosticThread(std::move(record));
        return;
      }
      break;
    default:
      break;
  }
  MessageBoxA(nullptr, "", "Unknown Thread", MB_OK);
}

bool StartCommandThread(std::unique_ptr<CommandThreadRecord>& record) {
  HANDLE thread = CreateThread(nullptr, 0, CommandThreadEntry, record.get(), 0, nullptr);
  // From a successful CreateThread on, the new thread may already have freed the record, so it
  // must not be read here any more. On failure the caller still owns it.
  if (thread == nullptr) return false;
  (void)record.release();  // now the thread's
  CloseHandle(thread);
  return true;
}
