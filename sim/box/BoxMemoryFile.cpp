/*
 * Turns a box's kept quads and the state of its three DSPs into a file image and back. Loading
 * reads a bounded regular file and hands the bytes to the parser, which makes all its checks
 * before it changes memory or a DSP. Saving builds the complete image first, writes it to a
 * temporary file and renames that over the path. Errors come back as text, and an empty string
 * means success.
 */
#include "sim/box/BoxMemoryFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vxo::sim {
namespace {

constexpr uint32_t kMagic = 0x564D4D42;  // 'VXMB'
constexpr uint32_t kVersion = 2;
constexpr uint32_t kQuadsOnlyVersion = 1;
constexpr uint32_t kRingQuads = 0x10000;
constexpr uint32_t kInfoQuads = 5;
constexpr uint32_t kMaxKept = kRingQuads + kInfoQuads;
// Bounds what is read before it is parsed: far more than a card's code,
// instances and delay memory take.
constexpr size_t kMaxFileBytes = size_t(64) << 20;

// The parser stores with Poke, which ignores the access map, so this test is what confines a file
// to the two kept ranges. They must match the ranges SaveBoxMemoryFile collects, or a saved file
// would be refused at the next load.
bool IsKept(uint32_t quad) {
  return (quad >= quad::kBoxStateQueue && quad < quad::kBoxStateQueue + kRingQuads) ||
         (quad >= quad::kStateInfo && quad < quad::kStateInfo + kInfoQuads);
}

void PutWord(std::vector<uint8_t>* bytes, uint32_t w) {
  for (int i = 0; i < 4; ++i) bytes->push_back(uint8_t(w >> (8 * i)));
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Overlap of two half-open ranges: a write of 4 quads at 0xD020 ends just before the block and
// does not count, one of 5 does. The sum is 64-bit so that it cannot wrap.
bool TouchesStateInfo(uint32_t quad, uint32_t count) {
  return count > 0 && quad < quad::kStateInfo + kInfoQuads && uint64_t(quad) + count > quad::kStateInfo;
}

std::string LoadBoxMemoryFile(const std::string& path, BoxMemory* memory, const KeptDSPs& dsps) {
  // Opened without blocking (a FIFO with no writer would hold the box, and
  // the console's start-up, for ever) and taken only as a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::string() : Errno("cannot open \"" + path + "\"");
  struct stat st {};
  // Asked of the open descriptor, not of the path, so the file examined is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "\"" + path + "\" is not a regular file";
  }
  // Bounded before reading.
  if (st.st_size < 12 || st.st_size > off_t(kMaxFileBytes)) {
    ::close(fd);
    return "\"" + path + "\" is not a box memory file (bad size)";
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which may change errno.
      std::string error = Errno("cannot read \"" + path + "\"");
      ::close(fd);
      return error;
    }
    if (n == 0) break;  // shrank since the fstat
    have += size_t(n);
  }
  ::close(fd);
  // Cuts off the zeros that a short read left at the end, so that the parser judges only bytes
  // that came from the file.
  bytes.resize(have);
  return ParseBoxMemoryFile(bytes.data(), bytes.size(), memory, path, dsps);
}

std::string ParseBoxMemoryFile(const uint8_t* data, size_t size, BoxMemory* memory, const std::string& name,
                               const KeptDSPs& dsps) {
  // Checked here as well because callers may pass bytes that did not come through
  // LoadBoxMemoryFile. Twelve bytes hold the signature, version and count.
  if (size < 12 || size > kMaxFileBytes || size % 4 != 0)
    return "\"" + name + "\" is not a box memory file (bad size)";
  std::vector<uint32_t> words(size / 4);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16 |
               uint32_t(data[4 * i + 3]) << 24;
  const uint32_t version = words[1];
  if (words[0] != kMagic || (version != kVersion && version != kQuadsOnlyVersion)) {
    return "\"" + name + "\" is not a box memory file (bad signature or version)";
  }
  const uint32_t count = words[2];
  // Index of the first word after the pairs: a count of 2 gives 3 + 4 = 7. A version 1 file must
  // end exactly there; in version 2 the DSP part follows.
  const size_t quadsEnd = 3 + size_t(count) * 2;
  if (count > kMaxKept || quadsEnd > words.size() || (version == kQuadsOnlyVersion && quadsEnd != words.size())) {
    return "\"" + name + "\" is not a box memory file (bad count)";
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsKept(words[3 + size_t(i) * 2])) return "\"" + name + "\" names a quad a box does not keep";
  }
  // Every DSP is read into a copy first: a fault anywhere changes nothing.
  std::array<BoxDSP, kKeptDSPs> kept = {BoxDSP(false), BoxDSP(false), BoxDSP(true)};
  if (version == kVersion) {
    size_t at = quadsEnd;
    if (at >= words.size() || words[at] != kKeptDSPs) return "\"" + name + "\" is not a box memory file (bad DSP count)";
    ++at;
    for (size_t d = 0; d < kKeptDSPs; ++d) {
      // The position moves on through each DSP's words, so the next one starts where the last
      // stopped, and the final position must be the file's end.
      if (!kept[d].TakeKept(words.data(), words.size(), &at))
        return "\"" + name + "\" is not a box memory file (bad DSP " + std::to_string(d) + ")";
    }
    if (at != words.size()) return "\"" + name + "\" is not a box memory file (bytes after its end)";
  }
  // No error is returned from here on. Quads the file does not name keep what memory held, and of
  // a quad named twice the later value stays.
  for (uint32_t i = 0; i < count; ++i) memory->Poke(words[3 + size_t(i) * 2], words[4 + size_t(i) * 2]);
  if (version == kVersion) {
    // A null entry's words had to be parsed to find the next DSP, and are then dropped. A version
    // 1 file leaves the passed DSPs untouched.
    for (size_t d = 0; d < kKeptDSPs; ++d)
      if (dsps[d] != nullptr) *dsps[d] = std::move(kept[d]);
  }
  return {};
}

std::string SaveBoxMemoryFile(const std::string& path, const BoxMemory& memory, const ConstKeptDSPs& dsps) {
  std::vector<uint8_t> pairs;
  uint32_t count = 0;
  // Collects the pairs that differ from the fill of the region holding the first quad, so each
  // call must stay within one region. A quad written with its fill value is left out, and reads
  // the same when loaded into fresh memory.
  auto keep = [&](uint32_t first, uint32_t n) {
    const BoxRegion* region = BoxMemory::RegionOf(first);
    const uint32_t fill = region != nullptr ? region->fill : 0;
    for (uint32_t q = first; q < first + n; ++q) {
      const uint32_t v = memory.Peek(q);
      if (v == fill) continue;
      PutWord(&pairs, q);
      PutWord(&pairs, v);
      ++count;
    }
  };
  keep(quad::kStateInfo, kInfoQuads);
  keep(quad::kBoxStateQueue, kRingQuads);
  std::vector<uint8_t> bytes;
  PutWord(&bytes, kMagic);
  PutWord(&bytes, kVersion);
  PutWord(&bytes, count);
  // The pairs were gathered apart because their count, which precedes them, is known only
  // afterwards.
  bytes.insert(bytes.end(), pairs.begin(), pairs.end());
  std::vector<uint32_t> dspWords = {uint32_t(kKeptDSPs)};
  const BoxDSP none(false);
  // A null DSP is written as an empty one, since the parser insists on three parts.
  for (const BoxDSP* dsp : dsps) (dsp != nullptr ? dsp : &none)->AppendKept(&dspWords);
  for (uint32_t w : dspWords) PutWord(&bytes, w);

  // What stands at the path and is no regular file (a FIFO, a device, a
  // folder, or a link to one) was refused at load and is not replaced.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "\"" + path + "\" is not a regular file; not saved";
  // A fresh temporary file beside it, made with O_EXCL: a link (or any
  // file) planted under a foreseeable name is neither followed nor reused.
  std::string temp = path + ".XXXXXX";
  // The call fills in the X's in temp itself, so the messages, the unlink and the rename use the
  // real name. Lying in the same folder keeps the rename within one file system.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Errno("cannot create a temporary file beside \"" + path + "\"");
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error = Errno("cannot write \"" + temp + "\"");
      ::close(fd);
      ::unlink(temp.c_str());
      return error;
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string error = Errno("cannot finish \"" + temp + "\"");
    ::unlink(temp.c_str());
    return error;
  }
  // Done only after the data was synced and the file closed: the path leads to the old file or the
  // complete new one, never to part of one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string error = Errno("cannot rename \"" + temp + "\"");
    ::unlink(temp.c_str());
    return error;
  }
  return {};
}

}  // namespace vxo::sim
