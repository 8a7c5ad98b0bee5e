// The byte stream of archives, state records and strings: the abstract
// QVStream with its big-endian atoms, and QVMemoryStream over a growable
// buffer, QVFDStream over a POSIX descriptor. The attribute sets build on
// this. A stream belongs to one thread at a time.
//
// Atom widths are those of the byte formats, not of this machine: bool and
// char 1, short 2, int and long 4 (the formats' long is 32 bits, so a long
// is written as its low 32 bits and read back sign-extended; unsigned long
// zero-extended), float 4, long long, unsigned long long and double 8.
// Write 8-byte integers as (unsigned) long long: SInt64 and UInt64 are
// long here and take 4 bytes. Any other type does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/KDXGeometry.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/CoreTypes.h"

// Raised by streams whose reads fail (file streams on a short read) and
// by readers that find a count larger than the bytes left. Not a
// QVArchiver exception: readers that must survive it catch everything.
class notEnoughBytes {};

// The fixed-width big-endian form of one atom type.
template <class T>
struct QVAtomCodec;

namespace qv_detail {
template <class T, size_t N, class Wire>
struct IntegerCodec {
  static constexpr size_t kSize = N;
  static void Put(T v, UInt8* b) {
    Wire w = Wire(v);  // keeps the low N bytes
    for (size_t i = 0; i < N; ++i) b[i] = UInt8(uint64_t(w) >> (8 * (N - 1 - i)));
  }
  static T Get(const UInt8* b) {
    Wire w = 0;
    for (size_t i = 0; i < N; ++i) w = Wire((uint64_t(w) << 8) | b[i]);
    return T(w);  // signed wire types sign-extend
  }
};
}  // namespace qv_detail

template <>
struct QVAtomCodec<bool> {
  static constexpr size_t kSize = 1;
  static void Put(bool v, UInt8* b) { b[0] = v ? 1 : 0; }
  static bool Get(const UInt8* b) { return b[0] != 0; }
};
template <> struct QVAtomCodec<char> : qv_detail::IntegerCodec<char, 1, UInt8> {};
template <> struct QVAtomCodec<signed char> : qv_detail::IntegerCodec<signed char, 1, UInt8> {};
template <> struct QVAtomCodec<unsigned char> : qv_detail::IntegerCodec<unsigned char, 1, UInt8> {};
template <> struct QVAtomCodec<short> : qv_detail::IntegerCodec<short, 2, SInt16> {};
template <> struct QVAtomCodec<unsigned short> : qv_detail::IntegerCodec<unsigned short, 2, UInt16> {};
template <> struct QVAtomCodec<int> : qv_detail::IntegerCodec<int, 4, SInt32> {};
template <> struct QVAtomCodec<unsigned int> : qv_detail::IntegerCodec<unsigned int, 4, UInt32> {};
template <> struct QVAtomCodec<long> : qv_detail::IntegerCodec<long, 4, SInt32> {};
template <> struct QVAtomCodec<unsigned long> : qv_detail::IntegerCodec<unsigned long, 4, UInt32> {};
template <> struct QVAtomCodec<long long> : qv_detail::IntegerCodec<long long, 8, SInt64> {};
template <> struct QVAtomCodec<unsigned long long> : qv_detail::IntegerCodec<unsigned long long, 8, UInt64> {};
template <>
struct QVAtomCodec<float> {
  static constexpr size_t kSize = 4;
  static void Put(float v, UInt8* b) { vxo::StoreBEFloat(b, v); }
  static float Get(const UInt8* b) { return vxo::LoadBEFloat(b); }
};
template <>
struct QVAtomCodec<double> {
  static constexpr size_t kSize = 8;
  static void Put(double v, UInt8* b) { vxo::StoreBEDouble(b, v); }
  static double Get(const UInt8* b) { return vxo::LoadBEDouble(b); }
};

// Points as horizontal, vertical; rectangles as top, left, bottom, right
// (not in the order the rectangle holds them).
template <>
struct QVAtomCodec<KDXPoint> {
  static constexpr size_t kSize = 8;
  static void Put(const KDXPoint& p, UInt8* b) {
    QVAtomCodec<int>::Put(p.h, b);
    QVAtomCodec<int>::Put(p.v, b + 4);
  }
  static KDXPoint Get(const UInt8* b) { return KDXPoint(QVAtomCodec<int>::Get(b), QVAtomCodec<int>::Get(b + 4)); }
};
template <>
struct QVAtomCodec<KDXRect> {
  static constexpr size_t kSize = 16;
  static void Put(const KDXRect& r, UInt8* b) {
    QVAtomCodec<int>::Put(r.top, b);
    QVAtomCodec<int>::Put(r.left, b + 4);
    QVAtomCodec<int>::Put(r.bottom, b + 8);
    QVAtomCodec<int>::Put(r.right, b + 12);
  }
  static KDXRect Get(const UInt8* b) {
    KDXRect r;
    r.top = QVAtomCodec<int>::Get(b);
    r.left = QVAtomCodec<int>::Get(b + 4);
    r.bottom = QVAtomCodec<int>::Get(b + 8);
    r.right = QVAtomCodec<int>::Get(b + 12);
    return r;
  }
};

// The value with the bytes of its format width reversed, for records laid
// out in memory in the other order. long is 4 bytes here, as in the formats.
inline int KDXSwapBigType(int v) { return int(__builtin_bswap32(UInt32(v))); }
inline unsigned int KDXSwapBigType(unsigned int v) { return __builtin_bswap32(v); }
inline long KDXSwapBigType(long v) { return long(SInt32(__builtin_bswap32(UInt32(v)))); }
inline unsigned long KDXSwapBigType(unsigned long v) { return __builtin_bswap32(UInt32(v)); }
inline double KDXSwapBigType(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = __builtin_bswap64(bits);
  std::memcpy(&v, &bits, 8);
  return v;
}

class QVStream {
 public:
  virtual ~QVStream();
  // Formats the text and writes its characters, without a NUL.
  virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Both answer the bytes moved.
  virtual long WriteData(const void* data, long count) = 0;
  virtual long ReadData(void* data, long count) = 0;
  virtual char GetChar() = 0;
  virtual void PutChar(char c) = 0;
  virtual long GetPosition() = 0;
  // Both clamp to 0 ... the stream's length.
  virtual void SetPosition(long position) = 0;
  virtual void Seek(long delta) = 0;
  virtual long GetStreamLength() = 0;
  virtual long GetPhysicalStreamLength() = 0;
  virtual QVStream* Clone() = 0;
  virtual void SetFreeResources(bool free) = 0;

  // The bytes between the position and the physical end: the bound of
  // every count a reader takes from the stream.
  long BytesLeft() {
    long left = GetPhysicalStreamLength() - GetPosition();
    return left > 0 ? left : 0;
  }

  template <class T>
  void WriteAtomBig(const T& value) {
    UInt8 bytes[QVAtomCodec<T>::kSize];
    QVAtomCodec<T>::Put(value, bytes);
    WriteData(bytes, long(sizeof bytes));
  }
  // A read that comes up short leaves the value as it was.
  template <class T>
  T& ReadAtomBig(T& value) {
    UInt8 bytes[QVAtomCodec<T>::kSize];
    if (ReadData(bytes, long(sizeof bytes)) == long(sizeof bytes)) value = QVAtomCodec<T>::Get(bytes);
    return value;
  }
};

// Reads on until the last four bytes read are the tag, big-endian, and
// answers true with the stream just behind it. At the end of the stream
// (of either kind) it stops and answers false: the record has ended.
bool SyncToBig(QVStream& stream, long tag);

template <class T>
void WriteAtomBig(QVStream& stream, const T& value) {
  stream.WriteAtomBig(value);
}
template <class T>
T& ReadAtomBig(QVStream& stream, T& value) {
  return stream.ReadAtomBig(value);
}

// A stream over memory: an owned buffer (malloc'd; grows as it is written)
// or a caller's bytes (read only: writes past their end are dropped). Reads
// past the end copy nothing and raise nothing.
class QVMemoryStream : public QVStream {
 public:
  explicit QVMemoryStream(int size);
  QVMemoryStream(void* buffer, long length);
  ~QVMemoryStream() override;
  QVMemoryStream(const QVMemoryStream&) = delete;
  QVMemoryStream& operator=(const QVMemoryStream&) = delete;

  long WriteData(const void* data, long count) override;
  long ReadData(void* data, long count) override;
  char GetChar() override;
  void PutChar(char c) override;
  long GetPosition() override { return fPosition; }
  void SetPosition(long position) override;
  void Seek(long delta) override { SetPosition(fPosition + delta); }
  // The position: for a stream being written, the bytes written.
  long GetStreamLength() override { return fPosition; }
  long GetPhysicalStreamLength() override { return fExtent; }
  // A stream over the same bytes, not owning them, at position 0.
  QVStream* Clone() override;
  void SetFreeResources(bool free) override { fOwnsBuffer = free; }

  // The buffer; with take the stream stops owning it (free it with free()).
  void* GetBuffer(bool take);
  // Hands the buffer over and leaves the stream empty and owning.
  void* DetachBuffer();

 private:
  bool MakeRoom(long count);

  bool fOwnsBuffer;
  bool fCallerBuffer;  // made over a caller's bytes: never reallocated
  UInt8* fBuffer;
  long fExtent;
  long fCapacity;      // the owned buffer's size: at least the extent
  long fPosition = 0;
};

// A stream over a POSIX descriptor. Short reads raise notEnoughBytes (also
// on a descriptor that failed to open). Writes answer the bytes written,
// or -1 when the write failed or came up short; the error is kept for
// QueryLastError, so a caller that writes many atoms can check once.
class QVFDStream : public QVStream {
 public:
  // Over an open descriptor the stream does not close.
  explicit QVFDStream(int fd);
  // Opens the path read-only, or with write read-write (made with mode
  // 0666 when missing), with truncate also emptied. The stream closes it.
  QVFDStream(const char* path, bool write, bool truncate);
  // On the same descriptor, not closing it.
  QVFDStream(const QVFDStream& other);
  QVFDStream& operator=(const QVFDStream&) = delete;
  ~QVFDStream() override;

  long WriteData(const void* data, long count) override;
  long ReadData(void* data, long count) override;
  char GetChar() override;
  void PutChar(char c) override;
  long GetPosition() override;
  void SetPosition(long position) override;
  void Seek(long delta) override;
  // The file's length; the offset is kept.
  long GetStreamLength() override;
  long GetPhysicalStreamLength() override { return GetStreamLength(); }
  QVStream* Clone() override { return new QVFDStream(*this); }
  void SetFreeResources(bool free) override { fClosesDescriptor = free; }
  void SetCloseFile(bool close) { fClosesDescriptor = close; }

  int GetDescriptor() const { return fDescriptor; }
  // Whether the descriptor is usable (a failed open leaves -1).
  bool IsOpen() const { return fDescriptor >= 0; }
  // The errno of the first failed open or write (a short write gives EIO); 0 when none.
  int QueryLastError() const { return fLastError; }

 private:
  void NoteError(int error) {
    if (fLastError == 0) fLastError = error;
  }

  int fDescriptor;
  bool fClosesDescriptor;
  int fLastError = 0;
};
