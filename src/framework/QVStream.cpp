/*
 * Moves bytes to and from memory or a POSIX descriptor, with formatted output and a tag search
 * that work on either through the virtual calls. Writing funnels into WriteData and is where a
 * memory stream grows. The two kinds differ at the end of the data: a memory stream answers 0 and
 * stays where it is, while a descriptor stream throws notEnoughBytes. A memory stream tracks its
 * own position, never beyond its extent, whereas a descriptor stream relies on the offset the
 * system keeps, which its copies share.
 */
#include "framework/QVStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Growth of an owned buffer: doubling while small, then in steps of this.
constexpr long kGrowthStep = 4096;
}  // namespace

QVStream::~QVStream() = default;

void QVStream::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first pass only measures, and it uses up its argument list, so the second pass needs one
  // of its own. The extra byte in the string is for the terminator, which is not written to the
  // stream.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    WriteData(text.data(), n);
  }
  va_end(args);
}

// The extent is worked out from the buffer pointer, so the members must stay declared in this
// order. A failed allocation leaves an empty stream that can still grow.
QVMemoryStream::QVMemoryStream(int size)
    : fOwnsBuffer(true),
      fCallerBuffer(false),
      fBuffer(size > 0 ? static_cast<UInt8*>(std::malloc(size_t(size))) : nullptr),
      fExtent(fBuffer ? size : 0),
      fCapacity(fExtent) {}

QVMemoryStream::QVMemoryStream(void* buffer, long length)
    : fOwnsBuffer(false),
      fCallerBuffer(true),
      fBuffer(static_cast<UInt8*>(buffer)),
      fExtent(buffer && length > 0 ? length : 0),
      fCapacity(fExtent) {}

QVMemoryStream::~QVMemoryStream() {
  if (fOwnsBuffer && !fCallerBuffer) std::free(fBuffer);
}

bool QVMemoryStream::MakeRoom(long count) {
  if (count < 0) return false;
  if (fPosition + count <= fExtent) return true;
  // A caller's bytes are not ours to reallocate.
  if (fCallerBuffer) return false;
  long size = fExtent < kGrowthStep ? 2 * fExtent : fExtent + kGrowthStep;
  // An empty stream doubles to 0, so a 4-byte write gives 4100. A full one of 12288 bytes, asked
  // for one more, gets an extent of 16384 and a capacity of 18432.
  if (size < fPosition + count) size = fPosition + count + kGrowthStep;
  // The length grows in those steps; the memory under it by half again at
  // least, so that a long write does not move its bytes at every step.
  if (size > fCapacity) {
    const long capacity = std::max(size, fCapacity + fCapacity / 2);
    void* grown = std::realloc(fBuffer, size_t(capacity));
    // A failed realloc leaves the old block valid, and no member has changed yet, so the stream
    // keeps its contents.
    if (grown == nullptr) return false;
    fBuffer = static_cast<UInt8*>(grown);
    fCapacity = capacity;
  }
  fExtent = size;
  return true;
}

long QVMemoryStream::WriteData(const void* data, long count) {
  if (count <= 0 || data == nullptr || !MakeRoom(count)) return 0;
  std::memcpy(fBuffer + fPosition, data, size_t(count));
  fPosition += count;
  return count;
}

long QVMemoryStream::ReadData(void* data, long count) {
  // All or nothing: with 3 bytes left, a request for 4 moves none. Subtracting, rather than adding
  // count to the position, cannot overflow.
  if (count <= 0 || data == nullptr || count > fExtent - fPosition) return 0;
  std::memcpy(data, fBuffer + fPosition, size_t(count));
  fPosition += count;
  return count;
}

char QVMemoryStream::GetChar() {
  if (fPosition >= fExtent) return 0;
  return char(fBuffer[fPosition++]);
}

void QVMemoryStream::PutChar(char c) { WriteData(&c, 1); }

void QVMemoryStream::SetPosition(long position) {
  fPosition = position < 0 ? 0 : (position > fExtent ? fExtent : position);
}

// The clone borrows the pointer, so it must not be used once this stream has moved or freed its
// buffer.
QVStream* QVMemoryStream::Clone() { return new QVMemoryStream(fBuffer, fExtent); }

void* QVMemoryStream::GetBuffer(bool take) {
  if (take) fOwnsBuffer = false;
  return fBuffer;
}

void* QVMemoryStream::DetachBuffer() {
  void* buffer = fBuffer;
  fBuffer = nullptr;
  fExtent = 0;
  fCapacity = 0;
  fPosition = 0;
  // Owning again, with no buffer, the stream can be written anew: realloc on a null pointer
  // allocates.
  fOwnsBuffer = true;
  fCallerBuffer = false;
  return buffer;
}

bool SyncToBig(QVStream& stream, long tag) {
  const UInt32 wanted = UInt32(tag);
  // Counting down the bytes left makes the search end on a memory stream,
  // whose short reads are silent, as on a file.
  long left = stream.BytesLeft();
  if (left < 4) {
    // Goes to the end, so the caller finds the stream used up, as after a search that failed.
    stream.Seek(left);
    return false;
  }
  UInt8 bytes[4];
  if (stream.ReadData(bytes, 4) != 4) return false;
  left -= 4;
  UInt32 value = vxo::LoadBE32(bytes);
  while (value != wanted) {
    if (left <= 0) return false;
    UInt8 c;
    if (stream.ReadData(&c, 1) != 1) return false;
    --left;
    // A window sliding one byte at a time, so the tag is found at any offset. For tag 0x41424344
    // in 00 41 42 43 44, the window goes from 0x00414243 to 0x41424344.
    value = (value << 8) | c;
  }
  return true;
}

QVFDStream::QVFDStream(int fd) : fDescriptor(fd), fClosesDescriptor(false) {
  if (fd < 0) fLastError = EBADF;
}

QVFDStream::QVFDStream(const char* path, bool write, bool truncate) : fClosesDescriptor(true) {
  int flags = write ? (O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0)) : O_RDONLY;
  fDescriptor = path ? ::open(path, flags | O_CLOEXEC, 0666) : -1;
  if (fDescriptor < 0) fLastError = path ? errno : EINVAL;
}

// Both streams move the same file offset, so reading through one advances the other. The copy
// works only until the owner closes the descriptor.
QVFDStream::QVFDStream(const QVFDStream& other)
    : QVStream(), fDescriptor(other.fDescriptor), fClosesDescriptor(false), fLastError(other.fLastError) {}

QVFDStream::~QVFDStream() {
  if (fClosesDescriptor && fDescriptor >= 0) ::close(fDescriptor);
}

long QVFDStream::WriteData(const void* data, long count) {
  if (count <= 0) return 0;
  if (fDescriptor < 0) {
    NoteError(EBADF);
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  long done = 0;
  while (done < count) {
    ssize_t n = ::write(fDescriptor, p + done, size_t(count - done));
    // A signal may interrupt the call before anything is moved; that is no failure. A partial
    // write goes round again for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NoteError(n < 0 ? errno : EIO);
      return -1;
    }
    done += n;
  }
  return done;
}

long QVFDStream::ReadData(void* data, long count) {
  if (count <= 0) return 0;
  if (fDescriptor < 0) throw notEnoughBytes();
  char* p = static_cast<char*>(data);
  long done = 0;
  while (done < count) {
    ssize_t n = ::read(fDescriptor, p + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 is the end of the file. Bytes read before the throw stay in the caller's
    // buffer, and the offset has moved past them.
    if (n <= 0) throw notEnoughBytes();
    done += n;
  }
  return done;
}

char QVFDStream::GetChar() {
  char c;
  ReadData(&c, 1);
  return c;
}

void QVFDStream::PutChar(char c) { WriteData(&c, 1); }

long QVFDStream::GetPosition() {
  if (fDescriptor < 0) return 0;
  off_t at = ::lseek(fDescriptor, 0, SEEK_CUR);
  return at < 0 ? 0 : long(at);
}

void QVFDStream::SetPosition(long position) {
  if (fDescriptor >= 0) ::lseek(fDescriptor, position < 0 ? 0 : off_t(position), SEEK_SET);
}

void QVFDStream::Seek(long delta) {
  if (fDescriptor < 0) return;
  long to = GetPosition() + delta;
  SetPosition(to);
}

long QVFDStream::GetStreamLength() {
  if (fDescriptor < 0) return 0;
  struct stat st;
  // A regular file's size is known without touching the offset. Anything else is measured by
  // seeking to the end and back; a pipe cannot seek and gives 0.
  if (::fstat(fDescriptor, &st) == 0 && S_ISREG(st.st_mode)) return long(st.st_size);
  off_t at = ::lseek(fDescriptor, 0, SEEK_CUR);
  off_t end = ::lseek(fDescriptor, 0, SEEK_END);
  if (at >= 0) ::lseek(fDescriptor, at, SEEK_SET);
  return end < 0 ? 0 : long(end);
}
