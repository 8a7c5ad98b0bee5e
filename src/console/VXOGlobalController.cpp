#include "console/VXOGlobalController.h"

namespace {
VXOGlobalController* sTestController = nullptr;
}
VXOGlobalController* QueryGlobalController() { return sTestController; }
void SetGlobalControllerForTesting(VXOGlobalController* controller) { sTestController = controller; }
