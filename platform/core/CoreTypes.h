// Basic scalar types, result codes and four-character codes shared by all
// platform stand-ins and the code above them. Pure declarations; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
// The system's own `long` is 32 bits; keep the 64-bit types apart from this
// machine's 64-bit `long` so that width tables can tell them from each other.
typedef unsigned long long UInt64;
typedef long long SInt64;
typedef float Float32;
typedef double Float64;

typedef unsigned char Boolean;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef UInt16 UniChar;
typedef SInt16 ResID;

typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;
typedef unsigned long ByteCount;

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStringPtr;

#ifndef nil
#define nil nullptr
#endif

enum : OSErr {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  memLockedErr = -117,
  resNotFound = -192,
  resFNotFound = -193,
};

// Makes a four-character code from its text ("abcd" -> 0x61626364); the
// constant form of the multi-character literal 'abcd'.
constexpr FourCharCode FourCC(const char (&text)[5]) {
  return (FourCharCode(UInt8(text[0])) << 24) | (FourCharCode(UInt8(text[1])) << 16) |
         (FourCharCode(UInt8(text[2])) << 8) | FourCharCode(UInt8(text[3]));
}
static_assert('abcd' == 0x61626364, "multi-character literals must be big-endian");
