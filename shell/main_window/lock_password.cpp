/*
 * Checks a new lock password, turns it into a salted, repeated SHA-256 digest and compares later
 * entries with that digest. Set draws the salt and stores what Digest returns; Matches runs Digest
 * again with the same salt. Digest calls Sha256 once per round, and Sha256 feeds Block with
 * 64-byte pieces. Buffers that held the password or values derived from it are overwritten with
 * zeros after use.
 */
#include "shell/main_window/lock_password.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// One constant per round of Block; the digest is no longer SHA-256 if a value or the order
// changes.
constexpr uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// `n` must lie between 1 and 31, because a shift of a 32-bit value by 32 is undefined.
uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds the 64 bytes at `p` into `state`. The bytes are joined most significant first whatever the
// host's byte order, so 01 02 03 04 becomes 0x01020304.
void Block(uint32_t state[8], const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
           static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
           h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
    const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the old state, not put in its place, so that each block depends on
  // those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Writing through a volatile pointer keeps the compiler from dropping stores to memory that is not
// read again.
void WipeBytes(void* data, size_t size) {
  volatile auto* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Iterations of the hash over salt and password: a guess costs more than one hash.
constexpr int kStretch = 4096;

}  // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t done = 0;
  for (; size - done >= 64; done += 64) Block(state, data + done);
  uint8_t tail[128] = {};
  const size_t rest = size - done;
  // With no bytes left `data` may be null, and memcpy must not be given a null pointer even for
  // size 0.
  if (rest > 0) std::memcpy(tail, data + done, rest);
  tail[rest] = 0x80;
  // The marker byte and the 8 length bytes must fit behind the rest: 55 + 1 + 8 is exactly 64,
  // while a rest of 56 needs a second block.
  const size_t tailSize = rest < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  Block(state, tail);
  if (tailSize == 128) Block(state, tail + 64);
  WipeBytes(tail, sizeof tail);
  std::array<uint8_t, 32> digest{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  return digest;
}

void WipeString(std::string& text) {
  if (!text.empty()) WipeBytes(text.data(), text.size());
  text.clear();
}

int CheckNewLockPassword(const std::string& first, const std::string& second) {
  // Both texts are tested before they are compared, so two different texts of which one is illegal
  // give 42, not 46.
  for (const std::string* text : {&first, &second})
    if (text->empty() || text->size() > LOCK_PASSWORD_MAX || text->find(' ') != std::string::npos) return 42;
  return first == second ? 0 : 46;
}

std::array<uint8_t, 32> LockPassword::Digest(const std::string& text) const {
  // The input is laid out as salt, previous digest, text. The middle 32 bytes are zero in the
  // first round and hold the last round's digest afterwards, which makes the rounds depend on each
  // other.
  std::vector<uint8_t> input(salt_.size() + 32 + text.size());
  std::memcpy(input.data(), salt_.data(), salt_.size());
  std::memcpy(input.data() + salt_.size() + 32, text.data(), text.size());
  std::array<uint8_t, 32> digest{};
  for (int round = 0; round < kStretch; ++round) {
    std::memcpy(input.data() + salt_.size(), digest.data(), digest.size());
    digest = Sha256(input.data(), input.size());
  }
  WipeBytes(input.data(), input.size());
  return digest;
}

void LockPassword::Set(const std::string& text) {
  std::random_device entropy;
  for (size_t i = 0; i < salt_.size(); i += 4) {
    // Each draw supplies four salt bytes, so the 16-byte salt takes four draws.
    const uint32_t word = entropy();
    for (size_t j = 0; j < 4 && i + j < salt_.size(); ++j) salt_[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  // Digest reads salt_, so the new salt has to be complete before this call.
  hash_ = Digest(text);
  set_ = true;
}

bool LockPassword::Matches(const std::string& text) const {
  if (!set_) return false;
  std::array<uint8_t, 32> digest = Digest(text);
  uint8_t difference = 0;
  // Differences are gathered over all 32 bytes without leaving the loop early, so the time does
  // not tell where the first one is.
  for (size_t i = 0; i < digest.size(); ++i) difference |= static_cast<uint8_t>(digest[i] ^ hash_[i]);
  WipeBytes(digest.data(), digest.size());
  return difference == 0;
}

void LockPassword::Clear() {
  WipeBytes(salt_.data(), salt_.size());
  WipeBytes(hash_.data(), hash_.size());
  set_ = false;
}
