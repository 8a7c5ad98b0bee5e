#include "sim/box/BoxMemoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT ? std::string() : Errno("cannot open \"" + path + "\"");
  // Bounded before reading: a kept file is never larger than every quad.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff maxSize = 12 + std::streamoff(kMaxKept) * 8;
  if (size < 12 || size > maxSize) return "\"" + path + "\" is not a box memory file (bad size)";
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Errno("cannot read \"" + path + "\"");
  if (GetWord(bytes, 0) != kMagic || GetWord(bytes, 4) != kVersion) {
    return "\"" + path + "\" is not a box memory file (bad signature or version)";
  }
  const uint32_t count = GetWord(bytes, 8);
  if (count > kMaxKept || bytes.size() != 12 + size_t(count) * 8) {
    return "\"" + path + "\" is not a box memory file (bad count)";
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsKept(GetWord(bytes, 12 + size_t(i) * 8))) return "\"" + path + "\" names a quad a box does not keep";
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

  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Errno("cannot create \"" + temp + "\"");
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
