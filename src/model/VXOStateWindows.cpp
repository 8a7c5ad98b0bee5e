/*
 * Holds the installed window services and answers the built-in keeper whenever that pointer is
 * null.
 */
#include "model/VXOStateWindows.h"

namespace {
VXOStateLayoutKeeper gKeeper;
VXOStateWindowServices* gServices = nullptr;
}  // namespace

void VXOSetStateWindowServices(VXOStateWindowServices* services) { gServices = services; }
VXOStateWindowServices* VXOQueryStateWindowServices() { return gServices ? gServices : &gKeeper; }
