/*
 * Turns a Session into lines of text and back in memory, with thin wrappers that move the text to
 * and from a file. After the header line the reader takes the four fields in any order, but wants
 * each exactly once. A failed parse can leave the output partly filled, so callers go by the
 * result.
 */
#include "DAWSession.h"

#include <cstring>

#include "platform/core/WholeFile.h"

namespace vxo::daw {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unsigned char lets UTF-8 bytes from 0x80 up pass; as signed chars they would be negative and
// count as control characters.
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
  // High digit first: 63 becomes "3f". An empty state leaves nothing after "state ", which reads
  // back as empty.
  for (uint8_t b : s.state) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += "\n";
  return out;
}

bool ReadSession(const char* bytes, size_t size, Session* out) {
  *out = Session{};
  // Null with size 0 passes here and fails at the end for want of a header. At two digits a byte,
  // the bound keeps the state under 32 MiB.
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
    // Only the first space splits, so a value may hold more of them. Without one the whole line is
    // the key and the value is empty, which only state accepts.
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
  return vxo::WriteWholeFile(path, WriteSession(session));
}

bool LoadSessionFile(const std::string& path, Session* out, std::string* error) {
  std::string bytes;
  if (!vxo::ReadWholeFile(path, kMaxSessionBytes, &bytes)) {
    *error = "cannot read " + path + " (missing, unreadable or too large)";
    return false;
  }
  if (!ReadSession(bytes.data(), bytes.size(), out)) {
    *error = path + " is not a session of this host";
    return false;
  }
  return true;
}

}  // namespace vxo::daw
