// The DAW test host's session file: which plug-in (format and identifier),
// its layout and its state, as lines of text:
//   "vxo-daw session 1"
//   "format NAME", "identifier TEXT", "layout mono|stereo", "state HEX"
// Written whole or not at all; read from bytes with a bound on every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxo::daw {

struct Session {
  std::string format;
  std::string identifier;
  std::string layout;
  std::vector<uint8_t> state;
};

constexpr size_t kMaxSessionBytes = 64u << 20;

std::string WriteSession(const Session& session);
// False for malformed bytes: a missing or repeated field, an unknown one,
// a layout other than mono or stereo, state that is not pairs of hex digits.
bool ReadSession(const char* bytes, size_t size, Session* out);
// Through a temporary file and a rename; false when it could not be written.
bool SaveSessionFile(const std::string& path, const Session& session);
bool LoadSessionFile(const std::string& path, Session* out, std::string* error);

}  // namespace vxo::daw
