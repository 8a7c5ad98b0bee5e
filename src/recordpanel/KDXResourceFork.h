// A resource fork in its classic byte form (a 16-byte header, the data
// area, the map with its type list, reference lists and name list), read
// from and written to a byte buffer. Sound Designer II files keep their
// 'STR ' parameters in one; on this system the fork is the side file
// "._NAME" beside the data file, as other Linux audio tools keep it. Only
// the parts such a fork needs: no attributes beyond the byte, no
// compression, no handles. A value type; one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

struct KDXForkResource {
  ResType type = 0;
  ResID id = 0;
  bool named = false;
  std::string name;  // at most 255 bytes
  UInt8 attributes = 0;
  std::vector<UInt8> data;
};

class KDXResourceFork {
 public:
  // Largest fork read or written: the references address the data area
  // with 24 bits.
  static constexpr size_t kMaxBytes = size_t(16) << 20;

  // Replaces the resources by those of the length bytes. A malformed fork
  // (a count, offset or length outside the bytes) gives false with the
  // reason in error, and leaves no resources.
  bool Parse(const UInt8* bytes, size_t length, std::string* error = nullptr);
  // The fork's bytes: data from offset 256, the map behind it. False when
  // the resources do not fit the form (data beyond 24-bit offsets, names
  // beyond 16-bit offsets or longer than 255 bytes).
  bool Flatten(std::vector<UInt8>& out) const;

  const KDXForkResource* Find(ResType type, ResID id) const;
  // Adds the resource, replacing one of the same type and id.
  void Add(KDXForkResource resource);
  void Remove(ResType type, ResID id);
  const std::vector<KDXForkResource>& Resources() const { return fResources; }

 private:
  std::vector<KDXForkResource> fResources;
};

// The side file that holds the fork of the file at dataPath: "._NAME" in
// the same folder.
std::string KDXResourceForkPathOf(const std::string& dataPath);
// Reads a whole side file, read-only, only a regular file of at most
// KDXResourceFork::kMaxBytes: 0, or an errno value (ENOENT when there is
// none, EFBIG when it is larger).
int KDXReadResourceForkFile(const std::string& path, std::vector<UInt8>& out);
// Replaces the side file's contents (made with mode 0666 when missing;
// anything but a regular file is refused): 0 or an errno value.
int KDXWriteResourceForkFile(const std::string& path, const std::vector<UInt8>& bytes);
