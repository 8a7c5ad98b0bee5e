// The framework's file atoms: single values read and written at a
// KDXMacintoshFile's position in the machine's byte order (ReadAtom,
// WriteAtom) or big-endian (ReadAtomBig, WriteAtomBig), raw bytes, seeks
// and tag search. The stream forms on QVStream come with framework/QVStream.h.
// Widths are the formats' (QVAtomCodec): long is 4 bytes, as on the
// machine the files were first written on; the machine's order is
// little-endian. Failures are not reported: a failed read leaves the value
// as it was, and the file's QueryLastError() tells what happened.
// One thread per file.
#pragma once

#include "framework/KDXMacintoshFile.h"
#include "framework/QVStream.h"

// Raw bytes at the position; both advance it and refresh the cached position.
// ReadData answers whether all count bytes arrived.
bool ReadData(const KDXMacintoshFile& file, void* data, long count);
void WriteData(const KDXMacintoshFile& file, const void* data, long count);
// Position 0; n bytes from the current mark (negative n moves back).
void SeekStart(const KDXMacintoshFile& file);
void SkipData(const KDXMacintoshFile& file, long n);
// Reads 4-byte words until one equals magic (big-endian), a read fails or
// comes up short; the position is left behind the last word read. Answers
// whether the tag was found.
bool SyncToBig(const KDXMacintoshFile& file, long magic);

template <class T>
T& ReadAtomBig(const KDXMacintoshFile& file, T& value) {
  UInt8 bytes[QVAtomCodec<T>::kSize];
  if (ReadData(file, bytes, long(sizeof bytes))) value = QVAtomCodec<T>::Get(bytes);
  return value;
}

template <class T>
void WriteAtomBig(const KDXMacintoshFile& file, const T& value) {
  UInt8 bytes[QVAtomCodec<T>::kSize];
  QVAtomCodec<T>::Put(value, bytes);
  WriteData(file, bytes, long(sizeof bytes));
}

namespace kdx_detail {
// The machine's order is the big-endian bytes reversed.
template <size_t N>
void Reverse(UInt8 (&bytes)[N]) {
  for (size_t i = 0; i < N / 2; ++i) {
    UInt8 t = bytes[i];
    bytes[i] = bytes[N - 1 - i];
    bytes[N - 1 - i] = t;
  }
}
}  // namespace kdx_detail

template <class T>
T& ReadAtom(const KDXMacintoshFile& file, T& value) {
  UInt8 bytes[QVAtomCodec<T>::kSize];
  if (ReadData(file, bytes, long(sizeof bytes))) {
    kdx_detail::Reverse(bytes);
    value = QVAtomCodec<T>::Get(bytes);
  }
  return value;
}

template <class T>
void WriteAtom(const KDXMacintoshFile& file, const T& value) {
  UInt8 bytes[QVAtomCodec<T>::kSize];
  QVAtomCodec<T>::Put(value, bytes);
  kdx_detail::Reverse(bytes);
  WriteData(file, bytes, long(sizeof bytes));
}
