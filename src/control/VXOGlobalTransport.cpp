/*
 * Keeps the last running-time text in one function-local string, empty until the first update,
 * which later updates overwrite and queries return by reference.
 */
#include "control/VXOGlobalTransport.h"

#include "framework/KDXString.h"

namespace {
KDXString& LastRunningTime() {
  static KDXString sText("");
  return sText;
}
}  // namespace

// Seam: the network remote fills this.
void VXOLaunchServer() {}
void VXOServerUpdateRunningTime(const KDXString& text) { LastRunningTime() = text; }
const KDXString& VXOServerQueryLastRunningTime() { return LastRunningTime(); }
