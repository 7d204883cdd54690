// A pseudo-terminal pair for tests of the serial line, and a scripted modem peer on its master
// side: "expect this text within n ms", "send these pieces with pauses", "hang up", and the
// modem's and the remote server's parts: answering a dial, the handshake, a hang-up. The
// peer's script runs on a thread of its own while the test's thread runs the program's loop;
// a failed expect fails the test with what had arrived. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ptytest {

// The bytes as C escapes, for failure messages.
inline std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A master and its slave. The slave is held open by the pair too, so that its settings can be
// read while the program has it and the pair lives until HangUp or destruction.
class PtyPair {
public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  }
  ~PtyPair() {
    HangUp();
    if (slave_ >= 0) close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // The slave's settings as the terminal holds them now.
  termios SlaveSettings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // Closes the master: the slave side sees a hang-up.
  void HangUp() {
    std::lock_guard<std::mutex> hold(lock_);
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Writes every byte to the master; false when it could not within the bound.
  bool Write(const std::string& bytes, int withinMs = 2000) {
    size_t done = 0;
    int64_t deadline = NowMs() + withinMs;
    while (done < bytes.size()) {
      ssize_t n;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (master_ < 0) return false;
        n = write(master_, bytes.data() + done, bytes.size() - done);
      }
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (NowMs() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Reads what the master has now (without waiting) onto `into`; false once it is closed.
  bool ReadSome(std::string& into) {
    std::lock_guard<std::mutex> hold(lock_);
    if (master_ < 0) return false;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return true;
      into.append(buffer, static_cast<size_t>(n));
    }
  }
  // Waits until `text` has arrived, at most `withinMs`. What arrived is kept in `arrived`;
  // on success the bytes up to the end of the text are taken off it.
  ::testing::AssertionResult Expect(const std::string& text, int withinMs, std::string& arrived) {
    int64_t deadline = NowMs() + withinMs;
    for (;;) {
      ReadSome(arrived);
      size_t at = arrived.find(text);
      if (at != std::string::npos) {
        arrived.erase(0, at + text.size());
        return ::testing::AssertionSuccess();
      }
      int64_t left = deadline - NowMs();
      if (left <= 0)
        return ::testing::AssertionFailure() << "expected \"" << Escaped(text) << "\" within " << withinMs
                                             << " ms; arrived: \"" << Escaped(arrived) << "\"";
      int fd;
      {
        std::lock_guard<std::mutex> hold(lock_);
        fd = master_;
      }
      if (fd < 0) return ::testing::AssertionFailure() << "the line was hung up";
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 20)));
    }
  }

private:
  std::mutex lock_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// A modem on the master side, run from a script on its own thread.
class ModemPeer {
public:
  explicit ModemPeer(PtyPair& pty) : pty_(pty) {}
  ~ModemPeer() {
    if (thread_.joinable()) thread_.join();
  }

  ModemPeer& Expect(std::string text, int withinMs) {
    steps_.push_back(Step{Step::kExpect, {std::move(text)}, withinMs});
    return *this;
  }
  ModemPeer& Send(std::string bytes) {
    steps_.push_back(Step{Step::kSend, {std::move(bytes)}, 0});
    return *this;
  }
  ModemPeer& SendInPieces(std::vector<std::string> pieces, int pauseMs) {
    steps_.push_back(Step{Step::kSendPieces, std::move(pieces), pauseMs});
    return *this;
  }
  ModemPeer& Pause(int ms) {
    steps_.push_back(Step{Step::kPause, {}, ms});
    return *this;
  }
  ModemPeer& HangUp() {
    steps_.push_back(Step{Step::kHangUp, {}, 0});
    return *this;
  }

  // A modem answering the program's dial command with its connect line ("CONNECT 9600").
  ModemPeer& AnswerDial(const std::string& dialCommand, const std::string& connectLine, int withinMs) {
    return Expect(dialCommand, withinMs).Send("\r\n" + connectLine + "\r\n");
  }
  // The remote server's side of the handshake once the modems are connected: the banner frame
  // (the banner and its 8-bit sum) arrives, the answer goes back as a line, and the start-code
  // frame arrives.
  ModemPeer& PlayHandshake(const std::string& banner, const std::string& answer, int withinMs) {
    return Expect(BannerFrame(banner), withinMs).Send("\r\n" + answer + "\r\n").Expect(StartCodeFrame(), withinMs);
  }
  // The program's hang-up: the prefix, then the suffix.
  ModemPeer& ExpectHangUp(const std::string& prefix, const std::string& suffix, int withinMs) {
    return Expect(prefix, withinMs).Expect(suffix, withinMs);
  }

  // The frames of the handshake as they appear on the line, worked out here on their own.
  static std::string BannerFrame(const std::string& banner) {
    unsigned sum = 0;
    for (unsigned char c : banner) sum += c;
    std::string payload = banner + static_cast<char>(sum & 0xFF);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04zu", payload.size());
    return digits + payload + std::string("\r\0", 2);
  }
  static std::string StartCodeFrame() { return std::string("000243\r\0", 8); }

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  // Waits for the script to end (it is bounded by its own steps) and gives its outcome.
  ::testing::AssertionResult Finish() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure_;
  }
  bool Done() const {
    std::lock_guard<std::mutex> hold(lock_);
    return done_;
  }

private:
  struct Step {
    enum Kind { kExpect, kSend, kSendPieces, kPause, kHangUp } kind;
    std::vector<std::string> texts;
    int ms;
  };

  void Run() {
    std::string arrived;
    for (size_t i = 0; i < steps_.size(); ++i) {
      const Step& step = steps_[i];
      std::string failure;
      switch (step.kind) {
        case Step::kExpect: {
          ::testing::AssertionResult r = pty_.Expect(step.texts[0], step.ms, arrived);
          if (!r) failure = r.message();
          break;
        }
        case Step::kSend:
          if (!pty_.Write(step.texts[0])) failure = "could not send \"" + Escaped(step.texts[0]) + "\"";
          break;
        case Step::kSendPieces:
          for (size_t p = 0; p < step.texts.size() && failure.empty(); ++p) {
            if (p > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            if (!pty_.Write(step.texts[p])) failure = "could not send piece " + std::to_string(p);
          }
          break;
        case Step::kPause:
          std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          break;
        case Step::kHangUp:
          pty_.HangUp();
          break;
      }
      if (!failure.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = "peer step " + std::to_string(i + 1) + ": " + failure;
        done_ = true;
        return;
      }
    }
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }

  PtyPair& pty_;
  std::vector<Step> steps_;
  std::thread thread_;
  mutable std::mutex lock_;
  std::string failure_;
  bool done_ = false;
};

}  // namespace ptytest
