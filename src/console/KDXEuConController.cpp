/*
 * Holds the one pointer that SharedController answers, null until SetSharedControllerForTesting
 * installs a controller.
 */
#include "console/KDXEuConController.h"

namespace {
KDXEuConController* sShared = nullptr;
}  // namespace

KDXEuConController* KDXEuConController::SharedController() { return sShared; }
void KDXEuConController::SetSharedControllerForTesting(KDXEuConController* controller) { sShared = controller; }
