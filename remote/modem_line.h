// The remote line to a server reached by modem: its buffers, flags and counts, the frames it
// sends, and what it makes of what it receives (line_parser.h): the modem's lines in the
// connect window, the server description file written to REMOTE.DES, and replies that
// complete the request queue's slots (reply_dispatch.h).
//
// No command of the program opens a line; it is made by whoever connects to a remote server.
// User-interface thread only. A plain class, allocated with new by its creator.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "engine/requests/request_queue.h"
#include "platform/win32/user.h"
#include "remote/connect_window.h"
#include "remote/frames.h"
#include "remote/line_parser.h"
#include "remote/line_status_window.h"

struct ModemLineOptions {
  // The server's handshake answer (ten decimal digits); an empty one is never seen.
  std::string handshakeAnswer;
  // Where REMOTE.DES is written ("" the current directory, the program's own).
  std::string serverFileDirectory;
  // The queue replies complete (null: the published one, PublishedRequestQueue).
  RequestQueue* queue = nullptr;
};

// The server-file states.
inline constexpr int32_t SERVER_FILE_NONE = 0;
inline constexpr int32_t SERVER_FILE_WRITTEN = 1;  // REMOTE.DES holds the server's description
inline constexpr int32_t SERVER_FILE_TAKEN = 2;    // the main window has taken it

inline constexpr const char* kLineDisconnectedText = " Remote line is Disconnected. Program will terminate. ";
inline constexpr const char* kLineMessageCaption = "Trevalon Keystage(TM) Message";
inline constexpr const char* kServerFileErrorText = "Error in receiving Server file.";
inline constexpr const char* kServerFileErrorCaption = "ERROR";

class ModemLine {
public:
  // Builds the connect window and attaches it to the current window manager, with the row
  // "Starting COM PORT....". No port yet (-1); flags, counts and the server-file state 0.
  explicit ModemLine(ModemLineOptions options = {});
  // Closes the port. The connect window stays while it is on the screen (its close box ends
  // it); one that was taken off is deleted.
  ~ModemLine();
  ModemLine(const ModemLine&) = delete;
  ModemLine& operator=(const ModemLine&) = delete;

  // Takes an open serial port (OpenComm); the line closes it.
  void UsePort(int port);
  int32_t PortHandle() const { return portHandle_; }
  // The window that gets WM_COMMNOTIFY when bytes arrive, and the window that shows the line
  // (may be null).
  void SetOwner(HWND owner, LineStatusWindow* statusWindow);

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

  LineStatusWindow* statusWindow_ = nullptr;
  int32_t portHandle_ = -1;
  HWND owner_ = nullptr;
  LineFlags flags_;
  int32_t serverFileState_ = SERVER_FILE_NONE;
  time_t connectTime_ = 0;
  ReceiveBuffer receive_;
  std::array<uint8_t, kLineBufferSize> transmit_{};
  ConnectWindow* connectWindow_ = nullptr;
  ModemLineOptions options_;
  // Set while ParseReceived runs: a reply's work may run the event loop, which may poll the
  // line again; that nested parse must leave the buffer alone.
  bool parsing_ = false;
  bool rowsAdded_ = false;
};
