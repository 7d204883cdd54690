/*
 * Makes a modem line in stages, each of which ends with a message box and null before the next
 * begins: no line may exist, the handshake settings must be read, and the constructor must
 * succeed. Only then does the line get its owner and status window. PollNotifiedLine serves the
 * finished line afterwards, once for each notification.
 */
#include "remote/remote_connect.h"

#include "platform/win32/message_box.h"
#include "remote/remote_state.h"

ModemLine* ConnectModemLine(const NetNameRecord& entry, ModemLine* current, HWND owner,
                            LineStatusWindow* statusWindow, ModemLineOptions options) {
  if (current != nullptr) {
    MessageBoxA(owner, kComPortBusyText, kConnectCaption, MB_OK);
    return nullptr;
  }
  if (!options.handshake) {
    HandshakeSettings settings;
    HandshakeRead read = ReadHandshakeSettings(settings);
    if (read != HandshakeRead::kOk) {
      MessageBoxA(owner, HandshakeRefusalText(read), kConnectCaption, MB_OK | MB_ICONHAND);
      return nullptr;
    }
    options.handshake = std::move(settings);
  }
  int result = 0;
  // A constructor cannot return a value, so the outcome comes through `result`, and the object
  // must be deleted on failure.
  auto* line = new ModemLine(entry, result, std::move(options));
  if (result == LINE_NOT_SET_UP) {
    MessageBoxA(owner, HandshakeRefusalText(HandshakeRead::kInvalid), kConnectCaption, MB_OK | MB_ICONHAND);
    delete line;
    return nullptr;
  }
  if (result < 0) {
    MessageBoxA(owner, kComPortFailureText, kConnectCaption, MB_OK);
    delete line;
    return nullptr;
  }
  line->SetOwner(owner, statusWindow);
  return line;
}

bool PollNotifiedLine(ModemLine& line, WindowManager& windows) {
  line.Poll();
  bool serverList = false;
  if (line.ServerFileState() == SERVER_FILE_WRITTEN) {
    line.CloseConnectWindow(windows);
    serverList = true;
  }
  if (line.IsProtocolMode()) ActiveModemLine = &line;
  return serverList;
}
