#include "hosting/VXOHostModelServices.h"

namespace {
VXOHostModelServices* gServices = nullptr;
}  // namespace

void VXOSetHostModelServices(VXOHostModelServices* services) { gServices = services; }
VXOHostModelServices* VXOQueryHostModelServices() { return gServices; }
