// The DSP side of a plug-in type for one runtime architecture: cycle and
// memory needs and the relocated upload packages. Only the global factory
// through which the environment makes packages is declared here; the
// package class and its loader come with the SHARC object loader. Main thread.
#pragma once

#include <cstdint>

class VXORemoteImplementationPackage;

// Architecture 1 (box DSP) or 9 (7k card) and the path of a DSP object file;
// null for any other architecture. Until the loader exists it answers null
// for every architecture, so that no type has an implementation.
VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t architecture, const char* path);
