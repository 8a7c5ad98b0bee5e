// How the hosting objects' vectors travel in an object archive: the
// plug-in instance element of a graph's plug-ins and the implementation
// tuple of a DSP host. While a host archives its plug-ins it is the
// archive's current target host, through which each element keeps the
// plug-in's instance data. Main thread only.
#pragma once

#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInBoxProcessingHost.h"

class VXOPlugIn;
class VXOPlugInEnvironment;
class VXOPlugInProcessingHost;

extern VXOPlugInProcessingHost* gCurrentTargetProcessingHost;

// Where a reader finds plug-in types: the system's environment, which the
// console installs at start-up; without one, the current target host's.
void VXOSetArchivePlugInEnvironment(VXOPlugInEnvironment* environment);

// "msig", "psig", "pi", "snapshot", the instance data, "ccat", "cset",
// "cae", "ne"; a null element is "msig" = 0 alone. A type the environment
// does not have is read through to its end, logged, and left null.
template <>
struct QVVectorElement<VXOPlugIn*> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& archiver, VXOPlugIn*& plugin);
};

// Sixteen members; "package" is a reference to an implementation package
// the archive registered before.
template <>
struct QVVectorElement<VXO065ImplementationTuple> {
  static constexpr UInt32 kSize = 64;
  static void Archive(QVArchiver& archiver, VXO065ImplementationTuple& tuple);
};
