#include "DAWSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vxo::daw {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return !s.empty();
}

}  // namespace

std::string WriteSession(const Session& s) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "vxo-daw session 1\nformat " + s.format + "\nidentifier " + s.identifier + "\nlayout " +
                    s.layout + "\nstate ";
  for (uint8_t b : s.state) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += "\n";
  return out;
}

bool ReadSession(const char* bytes, size_t size, Session* out) {
  *out = Session{};
  if ((bytes == nullptr && size != 0) || size > kMaxSessionBytes) return false;
  size_t pos = 0;
  bool header = false, haveFormat = false, haveID = false, haveLayout = false, haveState = false;
  while (pos < size) {
    const char* nl = static_cast<const char*>(std::memchr(bytes + pos, '\n', size - pos));
    if (nl == nullptr) return false;  // every line ends
    std::string line(bytes + pos, size_t(nl - (bytes + pos)));
    pos = size_t(nl - bytes) + 1;
    if (!header) {
      if (line != "vxo-daw session 1") return false;
      header = true;
      continue;
    }
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    bool* seen = key == "format" ? &haveFormat : key == "identifier" ? &haveID : key == "layout" ? &haveLayout
               : key == "state" ? &haveState : nullptr;
    if (seen == nullptr || *seen) return false;
    *seen = true;
    if (key == "state") {
      if (value.size() % 2 != 0) return false;
      out->state.reserve(value.size() / 2);
      for (size_t i = 0; i < value.size(); i += 2) {
        int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->state.push_back(uint8_t(hi << 4 | lo));
      }
    } else if (!Printable(value)) {
      return false;
    } else if (key == "format") {
      out->format = value;
    } else if (key == "identifier") {
      out->identifier = value;
    } else {
      if (value != "mono" && value != "stereo") return false;
      out->layout = value;
    }
  }
  return header && haveFormat && haveID && haveLayout && haveState;
}

bool SaveSessionFile(const std::string& path, const Session& session) {
  const std::string text = WriteSession(session);
  const std::string temp = path + ".tmp-" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == text.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool LoadSessionFile(const std::string& path, Session* out, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, size_t(n));
    if (bytes.size() > kMaxSessionBytes) break;
  }
  close(fd);
  if (!ReadSession(bytes.data(), bytes.size(), out)) {
    *error = path + " is not a session of this host";
    return false;
  }
  return true;
}

}  // namespace vxo::daw
