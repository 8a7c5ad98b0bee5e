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
constexpr uint32_t kVersion = 1;
constexpr uint32_t kRingQuads = 0x10000;
constexpr uint32_t kInfoQuads = 5;
constexpr uint32_t kMaxKept = kRingQuads + kInfoQuads;

bool IsKept(uint32_t quad) {
  return (quad >= quad::kBoxStateQueue && quad < quad::kBoxStateQueue + kRingQuads) ||
         (quad >= quad::kStateInfo && quad < quad::kStateInfo + kInfoQuads);
}

void PutWord(std::vector<uint8_t>* bytes, uint32_t w) {
  for (int i = 0; i < 4; ++i) bytes->push_back(uint8_t(w >> (8 * i)));
}

uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool TouchesStateInfo(uint32_t quad, uint32_t count) {
  return count > 0 && quad < quad::kStateInfo + kInfoQuads && uint64_t(quad) + count > quad::kStateInfo;
}

std::string LoadBoxMemoryFile(const std::string& path, BoxMemory* memory) {
  // Opened without blocking (a FIFO with no writer would hold the box, and
  // the console's start-up, for ever) and taken only as a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::string() : Errno("cannot open \"" + path + "\"");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "\"" + path + "\" is not a regular file";
  }
  // Bounded before reading: a kept file is never larger than every quad.
  const off_t maxSize = 12 + off_t(kMaxKept) * 8;
  if (st.st_size < 12 || st.st_size > maxSize) {
    ::close(fd);
    return "\"" + path + "\" is not a box memory file (bad size)";
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = Errno("cannot read \"" + path + "\"");
      ::close(fd);
      return error;
    }
    if (n == 0) break;  // shrank since the fstat
    have += size_t(n);
  }
  ::close(fd);
  bytes.resize(have);
  return ParseBoxMemoryFile(bytes.data(), bytes.size(), memory, path);
}

std::string ParseBoxMemoryFile(const uint8_t* data, size_t size, BoxMemory* memory, const std::string& name) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < 12 || bytes.size() > 12 + size_t(kMaxKept) * 8)
    return "\"" + name + "\" is not a box memory file (bad size)";
  if (GetWord(bytes, 0) != kMagic || GetWord(bytes, 4) != kVersion) {
    return "\"" + name + "\" is not a box memory file (bad signature or version)";
  }
  const uint32_t count = GetWord(bytes, 8);
  if (count > kMaxKept || bytes.size() != 12 + size_t(count) * 8) {
    return "\"" + name + "\" is not a box memory file (bad count)";
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsKept(GetWord(bytes, 12 + size_t(i) * 8))) return "\"" + name + "\" names a quad a box does not keep";
  }
  for (uint32_t i = 0; i < count; ++i) {
    memory->Poke(GetWord(bytes, 12 + size_t(i) * 8), GetWord(bytes, 16 + size_t(i) * 8));
  }
  return {};
}

std::string SaveBoxMemoryFile(const std::string& path, const BoxMemory& memory) {
  std::vector<uint8_t> pairs;
  uint32_t count = 0;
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
  bytes.insert(bytes.end(), pairs.begin(), pairs.end());

  // What stands at the path and is no regular file (a FIFO, a device, a
  // folder, or a link to one) was refused at load and is not replaced.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "\"" + path + "\" is not a regular file; not saved";
  // A fresh temporary file beside it, made with O_EXCL: a link (or any
  // file) planted under a foreseeable name is neither followed nor reused.
  std::string temp = path + ".XXXXXX";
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string error = Errno("cannot rename \"" + temp + "\"");
    ::unlink(temp.c_str());
    return error;
  }
  return {};
}

}  // namespace vxo::sim
