/*
 * Keeps a table of byte-order procedures keyed by domain and type, and runs the matching one on
 * the caller's buffer in place.
 */
#include "platform/carbon/CoreEndian.h"

#include <map>
#include <utility>

namespace {

struct Flipper {
  CoreEndianFlipProc proc;
  void* refcon;
};

// Built on first call, so a flipper can be installed even while other files' static objects are
// still being constructed.
std::map<std::pair<OSType, OSType>, Flipper>& Flippers() {
  static std::map<std::pair<OSType, OSType>, Flipper> flippers;
  return flippers;
}

}  // namespace

OSStatus CoreEndianInstallFlipper(OSType dataDomain, OSType dataType, CoreEndianFlipProc proc, void* refcon) {
  if (proc == nullptr) return paramErr;
  Flippers()[{dataDomain, dataType}] = Flipper{proc, refcon};
  return noErr;
}

OSStatus CoreEndianFlipData(OSType dataDomain, OSType dataType, SInt16 id, void* data, ByteCount dataSize,
                            Boolean currentlyNative) {
  auto it = Flippers().find({dataDomain, dataType});
  if (it == Flippers().end()) return handlerNotFoundErr;
  return it->second.proc(dataDomain, dataType, id, data, dataSize, currentlyNative, it->second.refcon);
}
