// How the hosting objects' vectors travel in an object archive: the
// plug-in instance element of a graph's plug-ins, the implementation
// tuple of a DSP host, and the graph's nodes, endpoint and connection
// tuples, source names and byte and word tables. While a host archives its plug-ins it is the
// archive's current target host, through which each element keeps the
// plug-in's instance data. Main thread only.
#pragma once

#include "framework/QVArchiver.h"
#include <memory>

#include "hosting/VXOPlugInBoxProcessingHost.h"
#include "hosting/VXOPlugInGraph.h"

class VXOPlugIn;
class VXOPlugInEnvironment;
class VXOGraphSourceNameRef;
class VXOPlugInProcessingHost;

extern VXOPlugInProcessingHost* gCurrentTargetProcessingHost;

// Where a reader finds plug-in types: the system's environment, which the
// console installs at start-up; without one, the current target host's.
void VXOSetArchivePlugInEnvironment(VXOPlugInEnvironment* environment);
VXOPlugInEnvironment* VXOQueryArchivePlugInEnvironment();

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

// A node as an object "node" (in full once, then by reference); the
// pseudo-nodes are the external references a graph registers first.
template <>
struct QVVectorElement<VXOPlugInNode*> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& archiver, VXOPlugInNode*& node);
};
// "node" (object), "chan".
template <>
struct QVVectorElement<VXOPlugInGraphBase::NodeSourceTuple> {
  static constexpr UInt32 kSize = 12;
  static void Archive(QVArchiver& archiver, VXOPlugInGraphBase::NodeSourceTuple& tuple);
};
template <>
struct QVVectorElement<VXOPlugInGraphBase::NodeDestinationTuple> {
  static constexpr UInt32 kSize = 12;
  static void Archive(QVArchiver& archiver, VXOPlugInGraphBase::NodeDestinationTuple& tuple);
};
// "src" (object), "out", "dst" (object), "in".
template <>
struct QVVectorElement<VXOPlugInGraphBase::NodeConnectionTuple> {
  static constexpr UInt32 kSize = 16;
  static void Archive(QVArchiver& archiver, VXOPlugInGraphBase::NodeConnectionTuple& tuple);
};
// An owned source name as an object "ref", made through its factory.
template <>
struct QVVectorElement<VXOGraphSourceNameRef*> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& archiver, VXOGraphSourceNameRef*& ref);
};
template <>
struct QVVectorElement<std::unique_ptr<VXOGraphSourceNameRef>> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& archiver, std::unique_ptr<VXOGraphSourceNameRef>& ref);
};
// A byte "f" and a 32-bit word "v", as the char and long elements.
template <>
struct QVVectorElement<UInt8> {
  static constexpr UInt32 kSize = 1;
  static void Archive(QVArchiver& archiver, UInt8& value);
};
template <>
struct QVVectorElement<int32_t> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& archiver, int32_t& value);
};
