/*
 * Runs a modem connection from dialling to framed replies. The constructor opens the port and
 * dials; after that Poll drives the work, with Receive adding bytes to the buffer and
 * ParseReceived taking them out. The parser reports back through Events, which turns its findings
 * into rows, a file, completed queue slots or the program's end. The three flags in flags_ carry
 * the handshake from one pass to the next, and polling_ and parsing_ keep nested calls from
 * disturbing a pass under way.
 */
#include "remote/modem_line.h"

#include <algorithm>

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/serial/serial_port.h"
#include "remote/reply_dispatch.h"
#include "remote/server_file.h"

namespace {

HWND NativeOf(UI_WINDOW_OBJECT* window) { return window != nullptr ? window->hwnd : nullptr; }

}  // namespace

// Being nested, it can reach the line's private handlers. ParseReceived makes one for the length
// of a single parse, so the reference cannot outlive the line.
class ModemLine::Events final : public LineEvents {
public:
  explicit Events(ModemLine& line) : line_(line) {}
  void ShowLine(std::string_view line) override { line_.ShowLine(line); }
  void CarrierLost() override { line_.CarrierLost(); }
  void ServerFile(std::span<const uint8_t> payload) override { line_.ServerFile(payload); }
  void Reply(const ReplyFrame& frame) override { line_.DispatchReply(frame); }

private:
  ModemLine& line_;
};

ModemLine::ModemLine(const NetNameRecord& entry, int& result, ModemLineOptions options)
    : options_(std::move(options)) {
  if (options_.handshake) {
    handshake_ = *options_.handshake;
    options_.handshake.reset();  // the line keeps one copy
  } else if (ReadHandshakeSettings(handshake_) != HandshakeRead::kOk) {
    // Whatever a failed read left behind is wiped before the check below.
    handshake_ = {};
  }
  if (!IsValidHandshake(handshake_)) {
    result = LINE_NOT_SET_UP;
    return;
  }
  // Made before the first ShowLine, which drops its text when there is no window.
  connectWindow_ = new ConnectWindow(this);
  WindowManager* windows = WindowManager::Current();
  if (windows != nullptr) {
    windows->Center(connectWindow_);
    windows->Attach(connectWindow_);
  }
  ShowLine(kStartingRow);
  connectWindow_->ShowLastRow();
  receive_.Clear();

  result = OpenPort(entry);
  if (result < 0) {
    // Once off the screen the window is no longer attached, so the destructor deletes it.
    if (windows != nullptr && connectWindow_ != nullptr) windows->Remove(connectWindow_);
    return;
  }
  // The line keeps the entry as stored: each text within its field.
  std::array<uint8_t, kNetNameRecordSize> stored{};
  // Encoding and decoding again cuts the texts as the stored record would, so Dial sends what a
  // saved entry would send.
  EncodeNetNameRecord(entry, stored);
  entry_ = DecodeNetNameRecord(stored);
  ShowLine("Dialing ...  " + entry_.dialPrefix + entry_.phoneNumber);
  if (connectWindow_ != nullptr) connectWindow_->ShowLastRow();
  result = Dial();
}

ModemLine::~ModemLine() {
  if (portHandle_ >= 0) CloseComm(portHandle_);
  if (connectWindow_ != nullptr) {
    // The window may outlive the line on the screen, so the tie is cut first; the manager keeps an
    // attached window, and any other is deleted here.
    connectWindow_->ForgetLine();
    WindowManager* windows = WindowManager::Current();
    if (windows == nullptr || !windows->IsAttached(connectWindow_)) delete connectWindow_;
  }
}

void ModemLine::ForgetConnectWindow(ConnectWindow* window) {
  if (connectWindow_ == window) connectWindow_ = nullptr;
}

int ModemLine::OpenPort(const NetNameRecord& entry) {
  if (entry.connector < 1 || entry.connector > kMaxConnector) return -1;
  if (portHandle_ >= 0) return IE_OPEN;
  std::string name = "COM" + std::to_string(entry.connector);
  CommSettings settings;
  settings.baudRate = entry.baudRate;
  settings.dataBits = entry.dataBits;
  settings.parity = entry.parity;
  settings.flowControl = entry.flowControl;
  settings.stopBits = entry.stopBits;
  int port = OpenComm(name.c_str(), settings, options_.comm);
  if (port < 0) return port;
  portHandle_ = port;
  // An owner set before the port opened is signed up here; SetOwner does it for a port already
  // open, so either order works.
  if (owner_ != nullptr) EnableCommNotification(portHandle_, owner_);
  return portHandle_;
}

int ModemLine::Dial() {
  if (portHandle_ < 0) return -1;
  if (!IsDialablePhoneNumber(entry_.phoneNumber)) {
    ShowLine("Not dialled: the phone number may hold only digits, blanks and + - ( ) , * # P T W @ !");
    if (connectWindow_ != nullptr) connectWindow_->ShowLastRow();
    return -1;
  }
  std::string command = entry_.dialPrefix + entry_.phoneNumber + entry_.dialSuffix;
  int sent = WriteComm(portHandle_, command.data(), static_cast<int>(command.size()));
  ReportLineStatus();
  return sent;
}

int ModemLine::HangUp() {
  if (portHandle_ < 0) return -1;
  // The result of this send is dropped; the caller learns of the suffix alone.
  WriteComm(portHandle_, entry_.hangupPrefix.data(), static_cast<int>(entry_.hangupPrefix.size()));
  ReportLineStatus();
  int sent = WriteComm(portHandle_, entry_.hangupSuffix.data(), static_cast<int>(entry_.hangupSuffix.size()));
  if (sent < 0) ReportLineStatus();
  return sent;
}

void ModemLine::ReportLineStatus() {
  if (portHandle_ < 0) return;
  int word = GetCommError(portHandle_, nullptr);
  if (word <= 0) return;
  for (const LineStatusMessage& message : kLineStatusMessages) {
    // The bits are tested separately: a word with CE_FRAME and CE_BREAK set gives two boxes, the
    // framing error first.
    if ((static_cast<unsigned>(word) & message.bit) == 0) continue;
    UINT type = MB_OK | (message.bit == CE_BREAK ? MB_ICONHAND : 0u);
    MessageBoxA(NativeOf(connectWindow_), message.text, kLineStatusCaption, type);
  }
}

void ModemLine::WaitSeconds(int seconds) { WaitClockSeconds(Clock(), seconds); }

void ModemLine::Poll() {
  if (polling_ || portHandle_ < 0) return;
  polling_ = true;
  // The flags as last acted on. The banner and the start code go out when a flag rises from 0, not
  // while it stays set; if "NO CARRIER" clears the flags in command mode, a later CONNECT sends
  // the banner again.
  int32_t connectNoted = flags_.connectSeen;
  int32_t answerNoted = flags_.answerSeen;
  for (;;) {
    ShowActivity(kModemReadingBitmap);
    WaitSeconds(0);
    bool wasFramed = flags_.framedMode != 0;
    int received = Receive();
    ShowActivity(kModemOnBitmap);
    if (received <= 0) break;
    // In framed mode the parser hands back the flag itself, so this assignment keeps it set.
    flags_.answerSeen = ParseReceived();
    if (wasFramed && !flags_.framedMode) break;  // the carrier is gone: the program ends
    if (flags_.connectSeen && !connectNoted) {
      ShowLine(kConnectedRow);
      if (connectWindow_ != nullptr) connectWindow_->ShowLastRow();
      connectTimeMs_ = Clock().NowMs();
      SendBanner();
      ReportLineStatus();
    }
    connectNoted = flags_.connectSeen;
    if (flags_.answerSeen && !answerNoted) {
      flags_.framedMode = 1;
      // Bytes left behind the answer belong to command mode; dropped here, they cannot be taken
      // for the start of a frame.
      receive_.Clear();
      std::string start = std::to_string(LINE_START_CODE);
      SendFrame(start.c_str(), static_cast<int>(start.size()));
    }
    answerNoted = flags_.answerSeen;
    // PM_NOREMOVE leaves the message for the program's own loop, to which Poll returns.
    MSG waiting;
    if (PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE)) break;
  }
  polling_ = false;
}

void ModemLine::SendBanner() {
  // The banner and its checksum byte, whatever its value (a 0 included).
  std::string text = handshake_.banner;
  text.push_back(static_cast<char>(
      Checksum(reinterpret_cast<const uint8_t*>(handshake_.banner.data()), static_cast<int>(handshake_.banner.size()))));
  SendFrame(text.c_str(), static_cast<int>(text.size()));
  std::fill(text.begin(), text.end(), '\0');
}

void ModemLine::SetOwner(HWND owner, LineStatusWindow* statusWindow) {
  owner_ = owner;
  statusWindow_ = statusWindow;
  if (portHandle_ >= 0) EnableCommNotification(portHandle_, owner_);
}

void ModemLine::CloseConnectWindow(WindowManager& windows) {
  if (connectWindow_ != nullptr && windows.IsAttached(connectWindow_)) windows.Remove(connectWindow_);
  serverFileState_ = SERVER_FILE_TAKEN;
}

void ModemLine::ShowActivity(const char* bitmapName) {
  if (statusWindow_ != nullptr) statusWindow_->ShowModemActivity(bitmapName);
}

uint8_t ModemLine::Checksum(const uint8_t* bytes, int count) {
  uint8_t sum = 0;
  // The sum wraps at 256: bytes 200 and 100 give 300, kept as 44.
  for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

int ModemLine::SendFrame(const char* payload, int length) {
  transmit_.fill(0);
  // A null payload passes with length 0, which makes an empty frame. The transmit buffer is
  // already cleared, even when the call is refused here.
  if (length < 0 || length > kMaxFrameLength || (payload == nullptr && length > 0)) return -1;
  int size = EncodeSentFrame(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(length)), transmit_);
  if (size < 0 || portHandle_ < 0) return -1;
  return WriteComm(portHandle_, transmit_.data(), size);
}

int ModemLine::Receive() {
  if (portHandle_ < 0) return -1;
  size_t count = static_cast<size_t>(receive_.count);
  // New bytes go behind those held, so a split line or frame joins up. With 100 held, Room is
  // 10139; filling it makes the count 10239, and the NUL lands on the last byte.
  int n = ReadComm(portHandle_, receive_.bytes.data() + count, static_cast<int>(receive_.Room()));
  if (n > 0) {
    receive_.count += n;
    receive_.bytes[static_cast<size_t>(receive_.count)] = 0;
    return n;
  }
  if (n < 0) {
    // The tty hung up: the carrier is gone.
    if (flags_.framedMode) {
      // Buffer and flags are cleared before CarrierLost, whose message box can let other work run;
      // that work then finds no framed mode and no old bytes.
      receive_.Clear();
      flags_.Clear();
      CarrierLost();
    } else {
      flags_.Clear();
    }
  }
  return n;
}

int ModemLine::ParseReceived() {
  // Poll stores this result as the answer-seen flag, so a nested call in framed mode returns the
  // flag unchanged.
  if (parsing_) return flags_.framedMode ? flags_.answerSeen : 0;
  parsing_ = true;
  Events events(*this);
  int result;
  if (flags_.framedMode) {
    result = ParseFramedMode(receive_, flags_, events);
  } else {
    // Reset for each parse, so the window moves to its last row once after all new rows, and not
    // at all when none was added.
    rowsAdded_ = false;
    result = ParseCommandMode(receive_, flags_, handshake_.answer, events, handshake_.banner);
    if (rowsAdded_ && connectWindow_ != nullptr) connectWindow_->ShowLastRow();
  }
  parsing_ = false;
  return result;
}

void ModemLine::DispatchReply(const ReplyFrame& frame) {
  if (RequestQueue* queue = Queue()) DispatchReplyFrame(frame, *queue, statusWindow_);
}

RequestQueue* ModemLine::Queue() const {
  // Looked up at each reply, so a queue published after the line was made is still found.
  return options_.queue != nullptr ? options_.queue : PublishedRequestQueue();
}

void ModemLine::ShowLine(std::string_view line) {
  if (connectWindow_ != nullptr && connectWindow_->AddRow(line) != nullptr) rowsAdded_ = true;
}

void ModemLine::CarrierLost() {
  WindowManager* windows = WindowManager::Current();
  MessageBoxA(windows != nullptr ? NativeOf(windows->First()) : nullptr, kLineDisconnectedText, kLineMessageCaption,
              MB_OK);
  // Put at the end of the event queue, after the box is closed, so events already waiting are
  // handled before the exit.
  if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(KE_EXIT), Q_END);
}

void ModemLine::ServerFile(std::span<const uint8_t> payload) {
  // On failure the state stays as it was, so nobody is told of a new file.
  if (WriteServerFile(options_.serverFileDirectory, payload)) {
    serverFileState_ = SERVER_FILE_WRITTEN;
    return;
  }
  MessageBoxA(NativeOf(connectWindow_), kServerFileErrorText, kServerFileErrorCaption, MB_OK);
}
