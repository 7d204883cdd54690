// The screen lock's password: checked before it is kept, kept only as a salted hash for the
// rest of the run, compared in constant time. Nothing here logs or shows a password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The longest lock password.
constexpr size_t LOCK_PASSWORD_MAX = 11;

// What a new password typed twice is worth: 0 when it may be kept, the message row to show
// otherwise (42 "Incorrect or Illegal Password !!!" for an empty text, a blank or a text
// longer than LOCK_PASSWORD_MAX in either field; 46 "Passwords are not matching").
int CheckNewLockPassword(const std::string& first, const std::string& second);

class LockPassword {
public:
  // Keeps the salted hash of `text` (a fresh salt each time).
  void Set(const std::string& text);
  // True when a password is kept and `text` is it (case-sensitive); the comparison takes the
  // same time wherever the texts differ.
  bool Matches(const std::string& text) const;
  bool IsSet() const { return set_; }
  void Clear();

private:
  std::array<uint8_t, 32> Digest(const std::string& text) const;

  std::array<uint8_t, 16> salt_{};
  std::array<uint8_t, 32> hash_{};
  bool set_ = false;
};

// SHA-256 of `size` bytes.
std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);
// Overwrites the string's characters with zeros (kept from being optimised away), then empties it.
void WipeString(std::string& text);
