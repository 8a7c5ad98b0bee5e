/*
 * Holds two independent process-wide hooks, the services object and the box data lookup, each null
 * until installed.
 */
#include "hosting/VXOHostModelServices.h"

namespace {
VXOHostModelServices* gServices = nullptr;
}  // namespace

void VXOSetHostModelServices(VXOHostModelServices* services) { gServices = services; }
VXOHostModelServices* VXOQueryHostModelServices() { return gServices; }

namespace {
// Zero-initialised, so a lookup installed during static initialisation stays.
VXOHostBoxDataLookup gBoxDataLookup = nullptr;
}  // namespace

void VXOSetHostBoxDataLookup(VXOHostBoxDataLookup lookup) { gBoxDataLookup = lookup; }
// Can be called before a lookup is installed; the answer is then null, the same as for an unknown
// box.
VXOHostBoxData* VXOFindHostBoxData(UInt32 uniqueID) { return gBoxDataLookup ? gBoxDataLookup(uniqueID) : nullptr; }
