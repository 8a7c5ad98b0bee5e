/*
 * Moves whole files between disk and a string through raw descriptors, retrying reads and writes
 * that a signal interrupts. A write that fails part way removes its temporary file and leaves the
 * target alone.
 */
#include "platform/core/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vxo {

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buf, size_t(n));
    // Tested after the append, so on failure out can exceed maxBytes by up to one buffer. A file
    // of exactly maxBytes passes.
    if (out->size() > maxBytes) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temp = path + ".tmp-" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when ok is already
  // false.
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vxo
