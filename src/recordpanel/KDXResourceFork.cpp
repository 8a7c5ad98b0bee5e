/*
 * Converts a resource fork between its byte form and a flat list of resources, and moves the bytes
 * to and from a side file. Parse checks offsets and lengths against the buffer before it reads
 * through them, and fills the list only once the whole map has been walked. Flatten lays the list
 * out again in a form Parse can read. The file functions carry plain bytes and turn failures into
 * errno values.
 */
#include "recordpanel/KDXResourceFork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/carbon/Files.h"
#include "platform/core/ByteOrder.h"

namespace {

// The fork's fixed places.
constexpr size_t kHeaderBytes = 16;
constexpr size_t kDataStart = 256;        // header, then space the system kept for itself
constexpr size_t kMapHeaderBytes = 28;    // header copy, handle, file ref, attributes, two offsets
constexpr size_t kTypeEntryBytes = 8;     // type, count - 1, reference-list offset
constexpr size_t kReferenceBytes = 12;    // id, name offset, attributes, 24-bit data offset, handle
constexpr UInt16 kNoName = 0xFFFF;
constexpr size_t kMax24 = 0xFFFFFF;

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool KDXResourceFork::Parse(const UInt8* bytes, size_t length, std::string* error) {
  fResources.clear();
  if (bytes == nullptr || length < kHeaderBytes) return Fail(error, "shorter than the fork header");
  if (length > kMaxBytes) return Fail(error, "larger than a fork can be");
  // Widened to 64 bits so that the sum of two 32-bit fields can't wrap round and slip past the
  // bounds checks below.
  const UInt64 dataOffset = vxo::LoadBE32(bytes), mapOffset = vxo::LoadBE32(bytes + 4);
  const UInt64 dataLength = vxo::LoadBE32(bytes + 8), mapLength = vxo::LoadBE32(bytes + 12);
  if (dataOffset + dataLength > length) return Fail(error, "data area outside the fork");
  if (mapOffset + mapLength > length) return Fail(error, "map outside the fork");
  // The two extra bytes are the type count, so even a fork without types needs a map of 30 bytes.
  if (mapLength < kMapHeaderBytes + 2) return Fail(error, "map shorter than its header");
  const UInt8* map = bytes + mapOffset;
  const UInt8* data = bytes + dataOffset;
  const size_t typeList = vxo::LoadBE16(map + 24), nameList = vxo::LoadBE16(map + 26);
  if (typeList + 2 > mapLength) return Fail(error, "type list outside the map");
  // The count is stored less one and wraps in 16 bits: 0 means one type, while 0xFFFF gives 65536,
  // cut to 0, which skips the loop.
  const size_t types = size_t(UInt16(vxo::LoadBE16(map + typeList) + 1));  // 0xFFFF: none
  if (typeList + 2 + types * kTypeEntryBytes > mapLength) return Fail(error, "type list runs past the map");

  std::vector<KDXForkResource> found;
  UInt64 copied = 0;
  for (size_t t = 0; t < types; ++t) {
    const UInt8* entry = map + typeList + 2 + t * kTypeEntryBytes;
    const ResType type = vxo::LoadBE32(entry);
    const size_t count = size_t(vxo::LoadBE16(entry + 4)) + 1;
    // Reference lists are placed from the start of the type list, not of the map: with the type
    // list at 28 and a stored offset of 10, this one starts at map byte 38.
    const size_t refs = typeList + vxo::LoadBE16(entry + 6);
    if (refs + count * kReferenceBytes > mapLength) return Fail(error, "reference list runs past the map");
    for (size_t r = 0; r < count; ++r) {
      const UInt8* ref = map + refs + r * kReferenceBytes;
      KDXForkResource res;
      res.type = type;
      res.id = ResID(vxo::LoadBE16(ref));
      const UInt16 nameOffset = vxo::LoadBE16(ref + 2);
      res.attributes = ref[4];
      const UInt64 at = (UInt64(ref[5]) << 16) | (UInt64(ref[6]) << 8) | ref[7];
      // A name that runs past the map leaves the resource unnamed: one
      // widely used writer of Sound Designer II forks gets its names' places
      // wrong, and only the ids matter to the reader.
      const size_t n = nameList + nameOffset;
      if (nameOffset != kNoName && n + 1 <= mapLength && n + 1 + map[n] <= mapLength) {
        res.named = true;
        res.name.assign(reinterpret_cast<const char*>(map + n + 1), map[n]);
      }
      if (at + 4 > dataLength) return Fail(error, "resource outside the data area");
      const UInt64 size = vxo::LoadBE32(data + at);
      if (at + 4 + size > dataLength) return Fail(error, "resource data runs past the data area");
      // Honest forks give each resource its own bytes; references that
      // share them could make a small fork claim far more memory.
      copied += size;
      // The sum covers payloads without their length prefixes. In a 100-byte data area one 96-byte
      // resource passes, but a second reference to it brings the sum to 192 and fails.
      if (copied > dataLength) return Fail(error, "resources overlap");
      res.data.assign(data + at + 4, data + at + 4 + size);
      found.push_back(std::move(res));
    }
  }
  fResources = std::move(found);
  return true;
}

// Builds the data, name and reference areas in one pass, since each reference needs the offsets
// its name and data are just being given. out is filled only after the last check, so it is empty
// on false.
bool KDXResourceFork::Flatten(std::vector<UInt8>& out) const {
  out.clear();
  // Types in the order they first appear, each with its resources.
  std::vector<ResType> types;
  for (const auto& r : fResources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);

  std::vector<UInt8> data, names, refs;
  std::vector<UInt8> typeList(2 + types.size() * kTypeEntryBytes);
  // An empty list stores 0xFFFF here, which Parse reads back as no types.
  vxo::StoreBE16(typeList.data(), UInt16(types.size() - 1));
  const size_t refsStart = typeList.size();
  for (size_t t = 0; t < types.size(); ++t) {
    size_t count = 0;
    // Counted from the type list's start, as Parse expects. With two types the first list begins
    // at 18, and if it holds three references the second begins at 18 + 36 = 54.
    const size_t listOffset = refsStart + refs.size();
    for (const auto& r : fResources) {
      if (r.type != types[t]) continue;
      // data.size() is the offset this resource is about to get, so it must fit 24 bits; the
      // name's length has to fit the single byte in front of it.
      if (data.size() > kMax24 || r.name.size() > 255 || r.data.size() > 0xFFFFFFFFu) return false;
      UInt8 ref[kReferenceBytes] = {};
      vxo::StoreBE16(ref, UInt16(r.id));
      UInt16 nameOffset = kNoName;
      if (r.named) {
        // Offset 0xFFFF is the mark for no name, so a real name must start below it.
        if (names.size() >= kNoName) return false;
        nameOffset = UInt16(names.size());
        names.push_back(UInt8(r.name.size()));
        names.insert(names.end(), r.name.begin(), r.name.end());
      }
      vxo::StoreBE16(ref + 2, nameOffset);
      ref[4] = r.attributes;
      ref[5] = UInt8(data.size() >> 16);
      ref[6] = UInt8(data.size() >> 8);
      ref[7] = UInt8(data.size());
      refs.insert(refs.end(), ref, ref + kReferenceBytes);
      UInt8 size[4];
      vxo::StoreBE32(size, UInt32(r.data.size()));
      data.insert(data.end(), size, size + 4);
      data.insert(data.end(), r.data.begin(), r.data.end());
      ++count;
    }
    UInt8* entry = typeList.data() + 2 + t * kTypeEntryBytes;
    if (listOffset > 0xFFFF) return false;
    vxo::StoreBE32(entry, types[t]);
    vxo::StoreBE16(entry + 4, UInt16(count - 1));
    vxo::StoreBE16(entry + 6, UInt16(listOffset));
  }
  const size_t nameList = kMapHeaderBytes + typeList.size() + refs.size();
  const size_t mapLength = nameList + names.size();
  // The 16-bit name list offset also bounds the reference lists: at 12 bytes each, fewer than 5462
  // references fit, so the counts narrowed above lost nothing in a fork that gets this far.
  if (nameList > 0xFFFF || kDataStart + data.size() + mapLength > kMaxBytes) return false;

  UInt8 header[kHeaderBytes];
  vxo::StoreBE32(header, UInt32(kDataStart));
  vxo::StoreBE32(header + 4, UInt32(kDataStart + data.size()));
  vxo::StoreBE32(header + 8, UInt32(data.size()));
  vxo::StoreBE32(header + 12, UInt32(mapLength));
  out.assign(kDataStart, 0);
  std::copy(header, header + kHeaderBytes, out.begin());
  out.insert(out.end(), data.begin(), data.end());
  // The map opens with a copy of the header; handle, file reference and
  // attributes stay zero.
  const size_t map = out.size();
  out.insert(out.end(), header, header + kHeaderBytes);
  out.resize(map + kMapHeaderBytes, 0);
  vxo::StoreBE16(&out[map + 24], UInt16(kMapHeaderBytes));
  vxo::StoreBE16(&out[map + 26], UInt16(nameList));
  out.insert(out.end(), typeList.begin(), typeList.end());
  out.insert(out.end(), refs.begin(), refs.end());
  out.insert(out.end(), names.begin(), names.end());
  return true;
}

// The pointer leads into fResources, so a later Add, Remove or Parse can leave it dangling.
const KDXForkResource* KDXResourceFork::Find(ResType type, ResID id) const {
  for (const auto& r : fResources)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

// A replacement keeps its place in the list, and with it the order Flatten writes. Parse lets
// duplicates in; the first match is replaced, the same one Find returns.
void KDXResourceFork::Add(KDXForkResource resource) {
  for (auto& r : fResources)
    if (r.type == resource.type && r.id == resource.id) {
      r = std::move(resource);
      return;
    }
  fResources.push_back(std::move(resource));
}

void KDXResourceFork::Remove(ResType type, ResID id) {
  fResources.erase(std::remove_if(fResources.begin(), fResources.end(),
                                  [&](const KDXForkResource& r) { return r.type == type && r.id == id; }),
                   fResources.end());
}

// For example, takes/b.sd2 becomes takes/._b.sd2, and a bare b.sd2 becomes ._b.sd2.
std::string KDXResourceForkPathOf(const std::string& dataPath) {
  const size_t slash = dataPath.rfind('/');
  if (slash == std::string::npos) return "._" + dataPath;
  return dataPath.substr(0, slash + 1) + "._" + dataPath.substr(slash + 1);
}

int KDXReadResourceForkFile(const std::string& path, std::vector<UInt8>& out) {
  out.clear();
  std::string bytes;
  switch (vxo::carbon::ReadRegularFile(path.c_str(), KDXResourceFork::kMaxBytes, bytes)) {
    case noErr:
      out.assign(bytes.begin(), bytes.end());
      return 0;
    case fnfErr:
    case dirNFErr:
      return ENOENT;
    case fsDataTooBigErr:
      return EFBIG;
    case permErr:
      return EACCES;
    case notAFileErr:
      return EINVAL;
    default:
      return EIO;
  }
}

int KDXWriteResourceForkFile(const std::string& path, const std::vector<UInt8>& bytes) {
  // Non-blocking open so that a FIFO of that name cannot stall the writer.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  // The file is emptied here and not by O_TRUNC at opening, so that the type check comes before
  // any change to the contents.
  if (fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  else if (ftruncate(fd, 0) != 0) err = errno;
  // pwrite may take fewer bytes than asked, so the loop goes on from done; a write of 0 bytes ends
  // it as EIO, since retrying could repeat without end.
  for (size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += size_t(n);
  }
  // A close can report a delayed write error; it counts only if nothing failed earlier, so the
  // first cause is returned.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}
