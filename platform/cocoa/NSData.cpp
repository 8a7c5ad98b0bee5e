/*
 * Each NSData holds one reference of its own to its CFData, so copies share the bytes and the last
 * one to go frees them.
 */
#include "platform/cocoa/NSData.h"

#include <cstring>

NSData::NSData(CFDataRef data) : fData(data) {
  if (fData != nullptr) CFRetain(fData);
}

NSData::NSData(const NSData& other) : NSData(other.fData) {}

NSData& NSData::operator=(const NSData& other) {
  // Retaining the new data first keeps self-assignment from freeing the block both sides share.
  if (other.fData != nullptr) CFRetain(other.fData);
  if (fData != nullptr) CFRelease(fData);
  fData = other.fData;
  return *this;
}

NSData::~NSData() {
  if (fData != nullptr) CFRelease(fData);
}

NSData NSData::dataWithBytes(const void* bytes, size_t length) {
  CFDataRef data = CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), CFIndex(length));
  NSData block(data);
  // The block took its own reference, so the one from CFDataCreate is given back here.
  CFRelease(data);
  return block;
}

const void* NSData::bytes() const { return fData != nullptr ? CFDataGetBytePtr(fData) : nullptr; }

size_t NSData::length() const { return fData != nullptr ? size_t(CFDataGetLength(fData)) : 0; }

bool NSData::isEqualToData(const NSData& other) const {
  const size_t n = length();
  // Blocks of length 0 are equal without a call to memcmp, which must not be given null pointers.
  return n == other.length() && (n == 0 || std::memcmp(bytes(), other.bytes(), n) == 0);
}

std::string NSData::description() const {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "<";
  const auto* p = static_cast<const unsigned char*>(bytes());
  for (size_t i = 0; i < length(); ++i) {
    if (i > 0 && i % 4 == 0) text += ' ';
    text += kHex[p[i] >> 4];
    text += kHex[p[i] & 15];
  }
  return text + ">";
}
