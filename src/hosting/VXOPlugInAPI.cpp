/*
 * Turns the API's result codes and parameter values into text and holds the bounded name copy the
 * rest relies on. The numeric formatters check the buffer with Writable and print through
 * snprintf, which keeps to the length and terminates the text. The two switch formatters leave
 * both checks to VXOSmartSafe_strcpy. The description variants also fetch the parameter's units
 * from the type. Nothing here keeps state between calls.
 */
#include "hosting/VXOPlugInAPI.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hosting/VXOPlugInType.h"

namespace {

// The index is the code itself, 0 to 13, so the order must follow the enum in the header.
// VXOGetErrorString bounds the index by the literal 13, which has to grow with this list.
const char* const kAPIErrorStrings[] = {
    "No Error",
    "Invalid String",
    "No Such Plug In",
    "Not enough cycles available on remote host",
    "Not enough memory available on remote host",
    "Not enough memory available",
    "No host available",
    "No enough slots available on remote host",
    "ISA of remote host not supported by plugin",
    "Plugin Instance not found",
    "Plugin is damaged and DSP code was not found",
    "Unsupported I/O Configuration for Plugin",
    "Attempt to instantiate plugin on an invalid Graph",
    "Host Process Method Unsupported",
};

// Codes -2006 to -2000 of the box access library, most negative first.
const char* const kDriverErrorStrings[] = {
    "VXO Driver Error: Packet too large",
    "VXO Driver Error: Out of Memory",
    "VXO Driver Error: Invalid Parameter",
    "VXO Driver Error: No Device Available",
    "VXO Driver Error: Invalid Firmware Command",
    "VXO Driver Error: Invalid Sample Rate",
    "VXO Driver Error: Permission Error",
};

// The micro sign of the console's texts (Mac OS Roman).
#define VXO_MICRO "\xB5"

// The reference to an array of exactly 20 keeps sizeof at the real buffer size; a plain pointer
// would not. Without a type the units stay empty.
void Units(VXOPlugInType* type, int32_t index, char (&units)[20]) {
  units[0] = '\0';
  if (type != nullptr) type->QueryNthParameterUnits(index, units, sizeof units);
}

bool Writable(char* buffer, int32_t length) { return buffer != nullptr && length >= 1; }

}  // namespace

const char* VXOGetErrorString(int32_t code) {
  if (code >= 0 && code <= 13) return kAPIErrorStrings[code];
  if (code == kVXOBoxIsOffline) return "Box is Offline";
  // Adding 2006 maps the lowest code to entry 0: -2006 gives "Packet too large" and -2003 gives
  // entry 3, "No Device Available".
  if (code >= -2006 && code <= -2000) return kDriverErrorStrings[code + 2006];
  return "Unknown Error";
}

char* VXOSmartSafe_strcpy(char* destination, const char* source, int32_t length, VXOShortenMode mode) {
  if (destination == nullptr || length < 1) return destination;
  if (source == nullptr) source = "";
  switch (mode) {
    case kVXOShortenKeepStart:
    case kVXOShortenSmart:
    case kVXOShortenSafe: {
      // strnlen never looks beyond the characters that fit, and memmove allows source and
      // destination to overlap.
      size_t n = strnlen(source, size_t(length) - 1);
      std::memmove(destination, source, n);
      destination[n] = '\0';
      destination[length - 1] = '\0';
      break;
    }
    case kVXOShortenKeepEnd: {
      size_t n = std::strlen(source);
      if (n >= size_t(length)) {
        // With length 5 and "abcdefg", n is 7 and the source moves on by 7 - 4 = 3, so "defg" is
        // copied with its terminator.
        source += n - (size_t(length) - 1);  // the start is dropped
        n = size_t(length) - 1;
      }
      std::memmove(destination, source, n);
      destination[n] = '\0';
      break;
    }
    default:
      break;
  }
  return destination;
}

void VXOBlockZero(void* block, int32_t byteCount) {
  if (block != nullptr && byteCount > 0) std::memset(block, 0, size_t(byteCount));
}

void VXOLinParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double v, char* buffer, int32_t length) {
  if (!Writable(buffer, length)) return;
  const double a = std::fabs(v);
  const size_t n = size_t(length);
  // The bounds decide the prefix: 1500 gives "1.5k" and 0.5 gives "0.5", while exactly 0.001 is
  // not above its bound and gives "1m". Zero has its own branch, or it would end up in the micro
  // case.
  if (a >= 1000.0)
    std::snprintf(buffer, n, "%gk", v / 1000.0);
  else if (a > 0.001)
    std::snprintf(buffer, n, "%g", v);
  else if (a > 0.000001)
    std::snprintf(buffer, n, "%gm", v * 1000.0);
  else if (v == 0.0)
    std::snprintf(buffer, n, "%g", 0.0);
  else
    std::snprintf(buffer, n, "%g" VXO_MICRO, v * 1000000.0);
}

void VXOLinParamToDescription(VXOPlugInType* type, VXOPlugIn*, int32_t index, double v, char* buffer,
                              int32_t length) {
  if (!Writable(buffer, length)) return;
  char units[20];
  Units(type, index, units);
  const double a = std::fabs(v);
  const size_t n = size_t(length);
  if (a >= 1000.0)
    std::snprintf(buffer, n, "%g k%s", v / 1000.0, units);
  else if (a > 0.001)
    std::snprintf(buffer, n, "%g %s", v, units);
  else if (a > 0.000001)
    std::snprintf(buffer, n, "%g m%s", v * 1000.0, units);
  else if (v == 0.0)
    std::snprintf(buffer, n, "%g %s", 0.0, units);
  else
    std::snprintf(buffer, n, "%g " VXO_MICRO "%s", v * 1000000.0, units);
}

void VXOdBLogParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double v, char* buffer, int32_t length) {
  if (!Writable(buffer, length)) return;
  // A factor of 0.5 gives "-6.0206" and 1 gives "0"; a factor of 0 has the logarithm minus
  // infinity and prints as such.
  std::snprintf(buffer, size_t(length), "%g", 20.0 * std::log10(v));
}

void VXOdBLogParamToDescription(VXOPlugInType* type, VXOPlugIn*, int32_t index, double v, char* buffer,
                                int32_t length) {
  if (!Writable(buffer, length)) return;
  char units[20];
  Units(type, index, units);
  std::snprintf(buffer, size_t(length), "%g %s", 20.0 * std::log10(v), units);
}

// Truncated towards zero and compared as a real, so that NaN and huge
// values need no integer conversion.
void VXOEnableParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double v, char* buffer, int32_t length) {
  VXOSmartSafe_strcpy(buffer, std::trunc(v) == 0.0 ? "Off" : "On", length, kVXOShortenSafe);
}

void VXOBypassParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double v, char* buffer, int32_t length) {
  // The value is the bypass flag while the text tells whether the plug-in processes, hence the
  // words swapped against VXOEnableParamToString.
  VXOSmartSafe_strcpy(buffer, std::trunc(v) == 0.0 ? "On" : "Off", length, kVXOShortenSafe);
}
