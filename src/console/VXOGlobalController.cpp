/*
 * Keeps the test and registered pointers apart, without owning either, so clearing the test one
 * uncovers the registered one unchanged.
 */
#include "console/VXOGlobalController.h"

namespace {
VXOGlobalController* sRegistered = nullptr;
VXOGlobalController* sTestController = nullptr;
}  // namespace

VXOGlobalController* QueryGlobalController() { return sTestController != nullptr ? sTestController : sRegistered; }
void SetGlobalController(VXOGlobalController* controller) { sRegistered = controller; }
void SetGlobalControllerForTesting(VXOGlobalController* controller) { sTestController = controller; }
