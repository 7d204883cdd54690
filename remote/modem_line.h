// The remote line to a server reached by modem: its buffers, flags and counts, the frames it
// sends, and what it makes of what it receives (line_parser.h): the modem's lines in the
// connect window, the server description file written to REMOTE.DES, and replies that
// complete the request queue's slots (reply_dispatch.h).
//
// The handshake: the line dials, waits for the modem's "CONNECT", sends the banner frame (the
// banner and its checksum byte), waits for the server's answer, switches to framed mode and
// sends the start code; the server then sends its description (REMOTE.DES) and replies.
//
// No command of the program opens a line; it is made by whoever connects to a remote server
// (remote_connect.h). User-interface thread only. A plain class, allocated with new by its
// creator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/requests/request_queue.h"
#include "platform/serial/serial_port.h"
#include "platform/win32/user.h"
#include "remote/connect_window.h"
#include "remote/frames.h"
#include "remote/handshake_settings.h"
#include "remote/line_clock.h"
#include "remote/line_parser.h"
#include "remote/line_status_window.h"
#include "remote/net_name_record.h"

struct ModemLineOptions {
  // The banner and the handshake answer; none: read from their settings (handshake_settings.h).
  std::optional<HandshakeSettings> handshake;
  // Where REMOTE.DES is written ("" the current directory, the program's own).
  std::string serverFileDirectory;
  // The queue replies complete (null: the published one, PublishedRequestQueue).
  RequestQueue* queue = nullptr;
  // How the port is opened (send wait, line counters).
  CommOptions comm;
  // The clock of the poll's waits (null: the host's).
  LineClock* clock = nullptr;
};

// The code sent in the frame that starts framed mode, as decimal text.
inline constexpr int LINE_START_CODE = 43;
// The constructor's result when the handshake settings are missing or not to be trusted: no
// window, no port, nothing dialled.
inline constexpr int LINE_NOT_SET_UP = -100;

// The server-file states.
inline constexpr int32_t SERVER_FILE_NONE = 0;
inline constexpr int32_t SERVER_FILE_WRITTEN = 1;  // REMOTE.DES holds the server's description
inline constexpr int32_t SERVER_FILE_TAKEN = 2;    // the main window has taken it

inline constexpr const char* kLineDisconnectedText = " Remote line is Disconnected. Program will terminate. ";
inline constexpr const char* kLineMessageCaption = "Trevalon Keystage(TM) Message";
inline constexpr const char* kServerFileErrorText = "Error in receiving Server file.";
inline constexpr const char* kServerFileErrorCaption = "ERROR";
inline constexpr const char* kStartingRow = "Starting COM PORT....";
inline constexpr const char* kConnectedRow = "Line is connected ...";
inline constexpr const char* kLineStatusCaption = "Message";

// The messages of the line-status word, one box for each bit set, in this order.
struct LineStatusMessage {
  unsigned bit;
  const char* text;
};
inline constexpr std::array<LineStatusMessage, 6> kLineStatusMessages = {{
    {CE_RXOVER, "Receiving queue overflow"},
    {CE_OVERRUN, "Lost Character"},
    {CE_RXPARITY, "Parity error"},
    {CE_FRAME, "Framing error"},
    {CE_BREAK, "H/W Detected a break"},  // with the stop icon
    {CE_TXFULL, "Transmission queue full"},
}};

class WindowManager;

class ModemLine {
public:
  // Builds the connect window, attaches it to the current window manager with the row
  // "Starting COM PORT....", opens the entry's port and dials. `result` is the dial's send
  // result; negative when the port could not be opened (the connect window is then taken off
  // the screen) or the dial failed (it stays); LINE_NOT_SET_UP, with no window and no port,
  // when the handshake settings are missing. The creator deletes a line whose result is
  // negative.
  ModemLine(const NetNameRecord& entry, int& result, ModemLineOptions options = {});
  // Closes the port. The connect window stays while it is on the screen (its close box ends
  // it); one that was taken off is deleted.
  ~ModemLine();
  ModemLine(const ModemLine&) = delete;
  ModemLine& operator=(const ModemLine&) = delete;

  // Opens "COM<connector>" with the entry's serial settings: the port handle, or negative
  // (connector 0 gives -1 without trying; so does one outside 1-9).
  int OpenPort(const NetNameRecord& entry);
  // Sends dial prefix + phone number + dial suffix and reports the line status: the send's
  // result. A phone number that holds other than dial characters is not sent (-1).
  int Dial();
  // Sends the hang-up prefix, reports the line status, sends the hang-up suffix, and when
  // that fails reports the line status again: the suffix's send result.
  int HangUp();
  // Reads and handles what has arrived, one pass a second, until nothing more comes or a
  // message waits for the program: shows the modem's lines, sends the banner once CONNECT was
  // seen and the start code once the server has answered, then reads reply frames.
  void Poll();
  // One message box for each bit of the serial layer's line-status word that
  // kLineStatusMessages names, in its order.
  void ReportLineStatus();
  // Waits, asleep, until more than `seconds` seconds of the line's clock have passed.
  void WaitSeconds(int seconds);

  int32_t PortHandle() const { return portHandle_; }
  // The window that gets WM_COMMNOTIFY when bytes arrive, and the window that shows the line
  // (may be null).
  void SetOwner(HWND owner, LineStatusWindow* statusWindow);
  // The connected entry (all zero when the port never opened).
  void CopyEntry(NetNameRecord& out) const { out = entry_; }
  // Takes the connect window off `windows` (the line deletes it later); the server file
  // counts as taken.
  void CloseConnectWindow(WindowManager& windows);
  // Milliseconds of the line's clock when CONNECT was seen (0 before).
  int64_t ConnectTimeMs() const { return connectTimeMs_; }

  // Sends `length` bytes of `payload` as one frame (frames.h), built in the transmit buffer.
  // The serial layer's result; -1 with nothing sent for a length outside 0-9999 or no port.
  int SendFrame(const char* payload, int length);
  // The 8-bit sum of the bytes.
  static uint8_t Checksum(const uint8_t* bytes, int count);

  // Reads what the port holds into the receive buffer after the bytes already counted, within
  // its room, and keeps the text NUL-ended. The number read (0 none); negative when the line
  // has hung up, which in framed mode ends the program as "NO CARRIER" does, and in command
  // mode clears the three flags.
  int Receive();
  // Consumes the receive buffer in command or framed mode (line_parser.h). Command mode: 1
  // when the handshake answer arrived; framed mode: the answer-seen flag.
  int ParseReceived();
  // Completes the queue slot the frame names.
  void DispatchReply(const ReplyFrame& frame);

  bool IsProtocolMode() const { return flags_.framedMode != 0; }
  int32_t ServerFileState() const { return serverFileState_; }
  void SetServerFileState(int32_t state) { serverFileState_ = state; }

  // The flags the line's poll keeps (CONNECT seen, answer seen, framed mode).
  LineFlags& flags() { return flags_; }
  const ReceiveBuffer& received() const { return receive_; }
  ReceiveBuffer& received() { return receive_; }
  ConnectWindow* connectWindow() const { return connectWindow_; }
  HWND owner() const { return owner_; }
  LineStatusWindow* statusWindow() const { return statusWindow_; }
  // The connect window tells the line it is being deleted.
  void ForgetConnectWindow(ConnectWindow* window);

private:
  // What the parser finds, handed to the line (the line itself has no virtual operations).
  class Events;

  void ShowLine(std::string_view line);
  void CarrierLost();
  void ServerFile(std::span<const uint8_t> payload);
  RequestQueue* Queue() const;
  LineClock& Clock() const { return options_.clock != nullptr ? *options_.clock : SystemLineClock(); }
  void ShowActivity(const char* bitmapName);
  void SendBanner();

  LineStatusWindow* statusWindow_ = nullptr;
  int32_t portHandle_ = -1;
  HWND owner_ = nullptr;
  LineFlags flags_;
  int32_t serverFileState_ = SERVER_FILE_NONE;
  int64_t connectTimeMs_ = 0;
  ReceiveBuffer receive_;
  std::array<uint8_t, kLineBufferSize> transmit_{};
  ConnectWindow* connectWindow_ = nullptr;
  NetNameRecord entry_;
  HandshakeSettings handshake_;
  ModemLineOptions options_;
  // Set while ParseReceived runs: a reply's work may run the event loop, which may poll the
  // line again; that nested parse must leave the buffer alone.
  bool parsing_ = false;
  bool rowsAdded_ = false;
  // Set while Poll runs: a nested poll (from a wait loop a reply set off) returns at once.
  bool polling_ = false;
};
