// VXOPlugIn065ProcessingHost: the processing host of a box's main-board
// DSP (DSP 1 of the box access library). It reads the DSP's memory map from
// the box, keeps its three heaps and the resources in use, loads each
// implementation once and each instance on its own, compiles and loads the
// run routine on every graph change and carries parameter packets and
// meter reads. It does not build packages (the implementation packages
// do) nor talk FireWire (the box access library does). Main thread only.
//
// Results: the plug-in API's codes (3 no cycles, 4 no DSP memory, 5 no
// host memory, 6 no box or offline, 8 no implementation, 9 record mismatch,
// 10 no DSP code) or the box access library's (-2003 no box, -2002 old
// firmware), as each operation says.
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/VXOPlugInBoxProcessingHost.h"

class VXORemoteImplementationPackage;

// The DSP's memory map as the box states it: quads kFreeDataMemory,
// kFreeProgramMemory and kInstanceTable (VXOBoxInterface.h).
constexpr int32_t kVXO065DMEnd = 0xDE00;
constexpr int32_t kVXO065PMEnd = 0x9800;
constexpr int32_t kVXO065SDRAMBase = 0x120000;
constexpr int32_t kVXO065SDRAMSize = 0x100000;
constexpr int32_t kVXO065InstanceTableStride = 6;

class VXOPlugIn065ProcessingHost : public VXOPlugInBoxProcessingHost {
 public:
  // dspNumber 1 reads the map from the box when it is present; 0 makes a
  // host without hardware (totals 0, no heaps).
  VXOPlugIn065ProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId, int32_t dspNumber);
  ~VXOPlugIn065ProcessingHost() override;

  // Reads the map again when the box is present (a host built without its
  // box); the blocks its instances own are carried into the new heaps.
  void ReinitFromHardware() override;
  void SetSampleRate(double rate) override;  // also cycles = 60,000,000 / rate
  int32_t QueryRuntimeArchitecture() override { return 1; }
  int32_t QueryActualRuntimeArchitecture() override { return 1; }
  // False when the box cannot be sent the type's instance package (the
  // long delay lines on firmware that takes an instance in one block).
  bool QuerySupportsPlugInType(VXOPlugInType* type) override;
  // 0, 3 (cycles), 4 (memory), 8 (no implementation), 10 (no DSP code).
  int32_t CheckAvailableResources(VXOPlugIn* plugin) override;
  // 6 without the box or offline; else the box library's result.
  int32_t SendPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                     const void* packet) override;
  // Reads the meter block from its first word; 6 without box or block.
  int32_t QueryMeterData(VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t offset, int32_t words,
                         void* buffer) override;
  // Compiles and loads the run routine when the tables changed. The new
  // routine replaces the running one only once it is placed and loaded;
  // otherwise the addresses stay and the tables stay marked changed.
  void UpdateHostTables() override;
  bool QueryIsAvailable() override { return fIsAvailable; }
  // Inputs: the box's input paths, then its mix busses; outputs: its DSP
  // processing paths. Named by the model's backing data (null without them).
  const char* QueryNthStaticInputName(int32_t n) override;
  const char* QueryNthStaticOutputName(int32_t n) override;
  // The load the box reports for this host's DSP; 0.0 without the box.
  double QueryLoad() override;
  // The record's eighteen words, one "name: value" line each, in word order;
  // "NULL Instance Data!\n" for null, nothing without a file.
  void PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) override;
  const char* GetFactoryName() override { return "VXOPlugIn065ProcessingHost"; }
  // The base's members, then "imps", "fBoxUniqueId", "fDSPNumber", the
  // three addresses of the map, the eighteen amounts, "fRouteBackChannels",
  // the two run routines, "fHardwareParamsInited", "fIsAvailable",
  // "fBoxData" (a reference) and the four heaps. A read is checked whole
  // before the host takes it; a bad one throws and changes nothing.
  void ArchiveWith(QVArchiver* archiver, int32_t version) override;

  int32_t FindImplementation(VXORemoteImplementationPackage* package) const;
  int32_t AddImplementation(VXORemoteImplementationPackage* package);
  int32_t RemoveImplementation(VXORemoteImplementationPackage* package);
  void InitDSPParamsFromHardware(SInt32 box);
  // The box DSP's own answer (big-endian), in place of the base's.
  int32_t QueryLocalEndianness() const { return kVXOBigEndian; }

  // More views for the console's load displays and for tests.
  VXO065Heap* QueryPMHeap() const { return fPMHeap; }
  VXO065Heap* QueryExtHeap() const { return fExtHeap; }
  int32_t QueryInstanceTableBaseAddress() const { return fInstanceTableBaseAddress; }

 protected:
  int32_t LoadImplementation(const InstanceStep& step, VXO065ImplementationTuple& tuple, bool* counted) override;
  int32_t LoadInstance(const InstanceStep& step) override;
  int32_t UnloadInstance(const InstanceStep& step) override;
  int32_t UnloadImplementation(const InstanceStep& step, const VXO065ImplementationTuple& tuple) override;
  // In SDRAM: the box DSP has no meter area of its own.
  VXO065Heap* MeterBlockHeap() const override { return fExtHeap; }

 private:
  int32_t fHeapDMBaseAddress = 0, fHeapPMBaseAddress = 0, fInstanceTableBaseAddress = 0;
  bool fIsAvailable = false;
};

// A host of no box and no DSP (-1 both), for the object archiver.
extern "C" VXOPlugIn065ProcessingHost* VXOPlugIn065ProcessingHost_Factory();
