#include "hosting/VXORemoteImplementationPackage.h"

VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t, const char*) { return nullptr; }
