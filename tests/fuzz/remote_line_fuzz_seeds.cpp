// Writes the seed corpus of the remote line's fuzz target into DIR:
//   remote_line_fuzz_seeds DIR
// a handshake in command mode, replies and a server file in framed mode, frames split over
// receives, bad frames and the loss of carrier.
#include <cstdio>
#include <string>
#include <vector>

#include "remote/frames.h"
#include "remote/hex_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Input of the target: the mode byte, then the pieces as batches (a 0 batch switches mode).
Bytes Input(bool framed, const std::vector<std::string>& pieces) {
  Bytes out{static_cast<uint8_t>(framed ? 1 : 0)};
  for (const std::string& piece : pieces) {
    if (piece.empty()) {
      out.push_back(0);
      continue;
    }
    for (size_t at = 0; at < piece.size(); at += 255) {
      std::string part = piece.substr(at, 255);
      out.push_back(static_cast<uint8_t>(part.size()));
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  return out;
}

std::string Frame(int slot, int status, const std::string& payload) {
  Bytes f = EncodeReplyFrame(slot, status, payload);
  return std::string(f.begin(), f.end());
}

bool Save(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) std::fclose(f);
  if (!ok) std::fprintf(stderr, "remote_line_fuzz_seeds: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: remote_line_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  Bytes table(576);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 13);
  std::string reply = Frame(45, 0, BytesToHex(table));
  std::vector<std::pair<std::string, Bytes>> seeds = {
      {"handshake", Input(false, {"ATDT5551234\r\r\nOK\r\n\r\nCONN", "ECT 9600\r\n", "Welcome 4711230815\r\n", "",
                                  Frame(65, 0, "2\r\nA 01 REMOTE\r\nB 02 REMOTE\r\n")})},
      {"replies", Input(true, {Frame(3, 0, "5") + Frame(10, 0, std::string("log") + '\0' + "NO CARRIER\r\n") + Frame(66, 1, ""),
                               reply.substr(0, 100), reply.substr(100)})},
      {"bad", Input(true, {"00x9junk\r" + std::string(1, '\0') + Frame(1, 2, "AB"), "0005\r\n", "9999"})},
      {"carrier", Input(true, {Frame(17, 0, ""), "\r\nNO CAR", "RIER\r\n"})},
      {"long", Input(false, {std::string(300, 'x') + "\r\n" + std::string(600, 'y')})},
      // Receives that fill the buffer: text without a CR, bytes that start no frame.
      {"full-command", Input(false, {std::string(10300, 'z') + "\r\nOK\r\n"})},
      {"full-framed", Input(true, {std::string(10300, 'q') + "\r" + Frame(1, 0, "")})},
  };
  bool ok = true;
  for (const auto& [name, bytes] : seeds) ok = Save(dir + "/" + name, bytes) && ok;
  return ok ? 0 : 1;
}
