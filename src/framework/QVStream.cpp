#include "framework/QVStream.h"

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

QVMemoryStream::QVMemoryStream(int size)
    : fOwnsBuffer(true),
      fCallerBuffer(false),
      fBuffer(size > 0 ? static_cast<UInt8*>(std::malloc(size_t(size))) : nullptr),
      fExtent(fBuffer ? size : 0) {}

QVMemoryStream::QVMemoryStream(void* buffer, long length)
    : fOwnsBuffer(false),
      fCallerBuffer(true),
      fBuffer(static_cast<UInt8*>(buffer)),
      fExtent(buffer && length > 0 ? length : 0) {}

QVMemoryStream::~QVMemoryStream() {
  if (fOwnsBuffer && !fCallerBuffer) std::free(fBuffer);
}

bool QVMemoryStream::MakeRoom(long count) {
  if (count < 0) return false;
  if (fPosition + count <= fExtent) return true;
  // A caller's bytes are not ours to reallocate.
  if (fCallerBuffer) return false;
  long size = fExtent < kGrowthStep ? 2 * fExtent : fExtent + kGrowthStep;
  if (size < fPosition + count) size = fPosition + count + kGrowthStep;
  void* grown = std::realloc(fBuffer, size_t(size));
  if (grown == nullptr) return false;
  fBuffer = static_cast<UInt8*>(grown);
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

QVStream* QVMemoryStream::Clone() { return new QVMemoryStream(fBuffer, fExtent); }

void* QVMemoryStream::GetBuffer(bool take) {
  if (take) fOwnsBuffer = false;
  return fBuffer;
}

void* QVMemoryStream::DetachBuffer() {
  void* buffer = fBuffer;
  fBuffer = nullptr;
  fExtent = 0;
  fPosition = 0;
  fOwnsBuffer = true;
  fCallerBuffer = false;
  return buffer;
}
