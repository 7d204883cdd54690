#include "remote/modem_line.h"

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/serial/serial_port.h"
#include "remote/reply_dispatch.h"
#include "remote/server_file.h"

namespace {

HWND NativeOf(UI_WINDOW_OBJECT* window) { return window != nullptr ? window->hwnd : nullptr; }

}  // namespace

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

ModemLine::ModemLine(ModemLineOptions options) : options_(std::move(options)) {
  connectWindow_ = new ConnectWindow(this);
  if (WindowManager* windows = WindowManager::Current()) {
    windows->Center(connectWindow_);
    windows->Attach(connectWindow_);
  }
  ShowLine("Starting COM PORT....");
  connectWindow_->ShowLastRow();
  receive_.Clear();
}

ModemLine::~ModemLine() {
  if (portHandle_ >= 0) CloseComm(portHandle_);
  if (connectWindow_ != nullptr) {
    connectWindow_->ForgetLine();
    WindowManager* windows = WindowManager::Current();
    if (windows == nullptr || !windows->IsAttached(connectWindow_)) delete connectWindow_;
  }
}

void ModemLine::ForgetConnectWindow(ConnectWindow* window) {
  if (connectWindow_ == window) connectWindow_ = nullptr;
}

void ModemLine::UsePort(int port) {
  if (portHandle_ >= 0 && portHandle_ != port) CloseComm(portHandle_);
  portHandle_ = port;
  if (portHandle_ >= 0 && owner_ != nullptr) EnableCommNotification(portHandle_, owner_);
}

void ModemLine::SetOwner(HWND owner, LineStatusWindow* statusWindow) {
  owner_ = owner;
  statusWindow_ = statusWindow;
  if (portHandle_ >= 0) EnableCommNotification(portHandle_, owner_);
}

uint8_t ModemLine::Checksum(const uint8_t* bytes, int count) {
  uint8_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

int ModemLine::SendFrame(const char* payload, int length) {
  transmit_.fill(0);
  if (length < 0 || length > kMaxFrameLength || (payload == nullptr && length > 0)) return -1;
  int size = EncodeSentFrame(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(length)), transmit_);
  if (size < 0 || portHandle_ < 0) return -1;
  return WriteComm(portHandle_, transmit_.data(), size);
}

int ModemLine::Receive() {
  if (portHandle_ < 0) return -1;
  size_t count = static_cast<size_t>(receive_.count);
  int n = ReadComm(portHandle_, receive_.bytes.data() + count, static_cast<int>(receive_.Room()));
  if (n > 0) {
    receive_.count += n;
    receive_.bytes[static_cast<size_t>(receive_.count)] = 0;
    return n;
  }
  if (n < 0) {
    // The tty hung up: the carrier is gone.
    if (flags_.framedMode) {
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
  if (parsing_) return flags_.framedMode ? flags_.answerSeen : 0;
  parsing_ = true;
  Events events(*this);
  int result;
  if (flags_.framedMode) {
    result = ParseFramedMode(receive_, flags_, events);
  } else {
    rowsAdded_ = false;
    result = ParseCommandMode(receive_, flags_, options_.handshakeAnswer, events);
    if (rowsAdded_ && connectWindow_ != nullptr) connectWindow_->ShowLastRow();
  }
  parsing_ = false;
  return result;
}

void ModemLine::DispatchReply(const ReplyFrame& frame) {
  if (RequestQueue* queue = Queue()) DispatchReplyFrame(frame, *queue, statusWindow_);
}

RequestQueue* ModemLine::Queue() const {
  return options_.queue != nullptr ? options_.queue : PublishedRequestQueue();
}

void ModemLine::ShowLine(std::string_view line) {
  if (connectWindow_ != nullptr && connectWindow_->AddRow(line) != nullptr) rowsAdded_ = true;
}

void ModemLine::CarrierLost() {
  WindowManager* windows = WindowManager::Current();
  MessageBoxA(windows != nullptr ? NativeOf(windows->First()) : nullptr, kLineDisconnectedText, kLineMessageCaption,
              MB_OK);
  if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(KE_EXIT), Q_END);
}

void ModemLine::ServerFile(std::span<const uint8_t> payload) {
  if (WriteServerFile(options_.serverFileDirectory, payload)) {
    serverFileState_ = SERVER_FILE_WRITTEN;
    return;
  }
  MessageBoxA(NativeOf(connectWindow_), kServerFileErrorText, kServerFileErrorCaption, MB_OK);
}
