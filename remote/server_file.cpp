/*
 * Replaces the server description file through a temporary file; `ok` carries a failure past the
 * later steps to the cleanup.
 */
#include "remote/server_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

bool WriteServerFile(const std::string& directory, std::span<const uint8_t> bytes) {
  std::string path = directory.empty() ? kServerFileName : directory + "/" + kServerFileName;
  // The same directory keeps the rename within one file system.
  std::string pattern = path + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  // close stands before `ok` so that the descriptor is closed after a failure too.
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.data(), path.c_str()) == 0;
  if (!ok) unlink(temporary.data());
  return ok;
}
