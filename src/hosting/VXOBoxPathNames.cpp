/*
 * Holds one process-wide pointer to the registered name source, null until set.
 */
#include "hosting/VXOBoxPathNames.h"

namespace {
VXOBoxPathNameSource* gSource = nullptr;
}  // namespace

void VXOSetBoxPathNameSource(VXOBoxPathNameSource* source) { gSource = source; }
VXOBoxPathNameSource* VXOQueryBoxPathNameSource() { return gSource; }
