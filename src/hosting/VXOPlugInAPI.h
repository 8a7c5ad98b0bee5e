// What every plug-in API object shares: the object header (class table, own
// address, server-table address), the parameter, group and meter descriptor
// records with their standard value formatters, the bounded name copy and the
// API's error codes with their messages. Not the classes themselves (types,
// instances, groups, handlers, environment have their own headers).
// Everything here may be called from any thread; it keeps no state.
#pragma once

#include <cstdint>

#include "platform/core/CoreTypes.h"

class VXOPlugIn;
class VXOPlugInType;
class VXOPlugInTypeGroup;
class VXOPlugInEnvironment;
class VXOParameterHandler;
class VXOPlugInProcessingHost;
class VXORemoteImplementationPackage;
class VXOPlugInUI;
class VXOPlugInUIHost;
class VXOPlugInSnapshot;
struct VXOOpaqueInstanceData;
struct VXOMeterData;
struct VXOBufferList;
struct VXODoubleBufferList;
struct Rect;

// Results of the API's operations that can fail; 0 is success. The box
// access library's codes -2000 to -2006 pass through unchanged.
enum : int32_t {
  kVXONoError = 0,
  kVXOInvalidString = 1,
  kVXONoSuchPlugIn = 2,
  kVXONotEnoughCycles = 3,
  kVXONotEnoughRemoteMemory = 4,
  kVXONotEnoughMemory = 5,
  kVXONoHostAvailable = 6,
  kVXONotEnoughSlots = 7,
  kVXOISANotSupported = 8,
  kVXOPlugInInstanceNotFound = 9,
  kVXOPlugInDamaged = 10,
  kVXOUnsupportedIOConfiguration = 11,
  kVXOInvalidGraph = 12,
  kVXOHostProcessUnsupported = 13,
  kVXOBoxIsOffline = 15,
};

// The message of an API or box-library code; "Unknown Error" for a code
// without one. The text is static.
const char* VXOGetErrorString(int32_t code);

// Modes of VXOSmartSafe_strcpy. 0, 2 and 3 behave alike: keep the start.
enum VXOShortenMode : int32_t {
  kVXOShortenKeepStart = 0,
  kVXOShortenKeepEnd = 1,
  kVXOShortenSmart = 2,
  kVXOShortenSafe = 3,
};

// Copies a name into a buffer of length bytes and returns the destination.
// Modes 0, 2, 3: at most length-1 characters, the last byte always zero.
// Mode 1: the whole source when shorter than length, else its last
// length-1 characters. Any other mode, a null destination or a length
// below 1 leaves the destination untouched; a null source copies as "".
char* VXOSmartSafe_strcpy(char* destination, const char* source, int32_t length, VXOShortenMode mode);

void VXOBlockZero(void* block, int32_t byteCount);

// Writes a parameter value as text into the buffer, at most length-1
// characters, always terminated. The type's own value queries pass a null
// instance.
typedef void (*VXOParamFormatter)(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value,
                                  char* buffer, int32_t length);

// Called each time an instance's value of the parameter is applied.
typedef void (*VXOParameterHandlerProc)(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

// Parameter scales (VXOParameterDescriptor::type).
enum : int32_t {
  kVXOParameterLinear = 0,
  kVXOParameterLogarithmic = 1,  // gain factors shown with the decibel formatters
  kVXOParameterStepped = 2,      // a two-state switch when its range is 0 to 1
};

struct VXOParameterDescriptor {
  const char* name;
  const char* units;
  VXOParamFormatter toString;
  VXOParamFormatter toDescription;
  double minimum;
  double maximum;
  double defaultValue;
  int32_t type;
  double step;
  double scaler;       // only reported by the core
  OSType nickname;     // stable within the type; 0 when none; 'mbyp' is the master bypass
  int32_t group;
  int32_t subgroup;
  VXOParameterHandlerProc handler;
  int32_t userData;    // handed to the handler unchanged
};

struct VXOParameterGroupDescriptor {
  const char* name;  // empty for the unnamed group
  int32_t numberOfSubgroups;
  const char* const* subgroupNames;
};

struct VXOMeterDescriptor {
  const char* name;
  OSType nickname;
  int32_t group;
  int32_t subgroup;
  int32_t gainReduction;  // 1: the meter shows gain reduction
};

constexpr OSType kVXOMasterBypassNickname = 'mbyp';

// k, m and micro scaling ("1.5k", "0.5m", "0.5" + micro sign 0xB5).
void VXOLinParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);
// The same with a blank and the parameter's units ("1.5 kHz").
void VXOLinParamToDescription(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);
// 20·log10 of a gain factor; with units after a blank.
void VXOdBLogParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);
void VXOdBLogParamToDescription(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);
// "Off" for 0 and "On" for 1 (the value truncated; anything not 0 is "On").
void VXOEnableParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);
// "On" for 0 (processing) and "Off" for 1 (bypassed); anything not 0 is "Off".
void VXOBypassParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double, char*, int32_t);

// The header every API object begins with, after its class table: its own
// address and the address of its API base class's server table. Set by the
// API base constructor and never changed; a subclass keeps its API base's
// table. Objects are not copied (the own address would go stale).
class VXOPlugInAPIObject {
 public:
  VXOPlugInAPIObject(const VXOPlugInAPIObject&) = delete;
  VXOPlugInAPIObject& operator=(const VXOPlugInAPIObject&) = delete;
  virtual ~VXOPlugInAPIObject() = default;

  void* QuerySelf() const { return fSelf; }
  const void* QueryServerTable() const { return fServerTable; }

 protected:
  explicit VXOPlugInAPIObject(const void* serverTable) : fSelf(this), fServerTable(serverTable) {}

 private:
  void* fSelf;
  const void* fServerTable;
};

// Server tables are declared entry by entry with X-lists: D(entry, operation,
// result, (object and parameters), (arguments)) for an entry that calls the
// virtual operation of that name, N(...) for one written by hand. Boolean
// results are widened to a 32-bit word (0 or 1).
#define VXO_SERVER_TABLE_FIELD(entry, op, result, params, args) result(*op) params;
