// VXOPlugIn36xProcessingHost: the processing host of the 7k expansion
// card's SHARC. It reads the card's 12-word parameter table from the box,
// keeps five heaps (DM, PMCO code, PM external, PM2 low-latency, meters),
// loads implementations and instances through the card's command block,
// compiles the card's run routine with its vector maps, and reads meters
// and the cycle counter from the box's view of the card. It sends nothing
// while offline. Main thread only.
//
// Results: the plug-in API's codes as on the box DSP host (9 for a packet
// without record) or the box access library's (-2003 no box or offline,
// -2006 a parameter packet above 18 words).
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/VXOPlugInBoxProcessingHost.h"

// The card's parameter table (at the box memory address quad
// kCardParameterTable holds) and its defaults.
enum : UInt32 { kVXO7kParameterTableWords = 12 };
extern const int32_t gVXO7kDefaultParameters[kVXO7kParameterTableWords];
constexpr int32_t kVXO7kHardwareMeterWords = 76;
// The card's channels from and to the computer.
constexpr int32_t kVXO7kCardChannels = 18;
extern const char* const g7kCardInputNames[kVXO7kCardChannels];
extern const char* const g7kCardOutputNames[kVXO7kCardChannels];

class VXOPlugIn36xProcessingHost : public VXOPlugInBoxProcessingHost {
 public:
  VXOPlugIn36xProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId, int32_t dspNumber);
  ~VXOPlugIn36xProcessingHost() override;
  // Cycles the card measured per sample against its budget at the box's
  // measured rate; 0.0 without the box or without the cycle counter.
  double QueryLoad() override;

  // The table from the box (blocks carried into the new heaps), or the defaults.
  void ReinitFromHardware() override;
  void SetSampleRate(double rate) override;  // 0 is taken as 44100
  int32_t QueryRuntimeArchitecture() override { return 9; }
  int32_t QueryActualRuntimeArchitecture() override { return 9; }
  int32_t CheckAvailableResources(VXOPlugIn* plugin) override;
  // Whether one instance of the type, with its implementation, fits an empty
  // card; false without card code, and for the two types of manufacturer
  // 'QVZ ' the card cannot run ('fVbL', 'fVML').
  bool QuerySupportsPlugInType(VXOPlugInType* type) override;
  int32_t SendPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                     const void* packet) override;
  // The buffer is zeroed unless the read succeeds; 6 without box or meter block.
  int32_t QueryMeterData(VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t offset, int32_t words,
                         void* buffer) override;
  void UpdateHostTables() override;
  // Inputs 0-17 are the DAW channels ("DAW 01" ..), outputs 0-17 the
  // FireWire returns ("FW 01" ..); from 18 on the box's own paths, named by
  // the model's backing data (null without them).
  const char* QueryNthStaticInputName(int32_t n) override;
  const char* QueryNthStaticOutputName(int32_t n) override;
  const char* QueryNthStaticInputHWName(int32_t n) override;
  const char* QueryNthStaticOutputHWName(int32_t n) override;
  bool QueryIsFWOutput(int32_t n) override { return n >= 0 && n < kVXO7kCardChannels; }
  // The record's eighteen words, addresses and offsets in hexadecimal;
  // "NULL Instance Data!\n" for null, nothing without a file.
  void PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) override;
  const char* GetFactoryName() override { return "VXOPlugIn36xProcessingHost"; }
  // The base's members, then "imps", "fBoxUniqueId", "fDSPNumber", the
  // card's table fields, the four heap bases, the eighteen amounts,
  // "fRouteBackChannels", the two run routines, "fHardwareParamsInited",
  // "fBoxData" (a reference) and the five heaps. A read is checked whole
  // before the host takes it; a bad one throws and changes nothing.
  void ArchiveWith(QVArchiver* archiver, int32_t version) override;

  int32_t QueryBoxType() const;  // 8 for any type above 8
  void InitDSPParams();
  void InitDSPParamsFromHardware(SInt32 box, int32_t dsp);

  // More views for the console's load displays and for tests.
  VXO065Heap* QueryCodeHeap() const { return fPMHeap; }
  VXO065Heap* QueryMeterHeap() const { return fMeterHeap; }
  int32_t QueryCycleCountAddress() const { return f7kCycleCountAddr; }
  int32_t QueryTotalCodeSpace() const { return fTotalCodeSpace; }
  int32_t QueryTotalNarrowMemory() const { return fTotalNarrowMemory; }
  int32_t QueryTotalExternalMemory() const { return fTotalExternalMemory; }
  int32_t QueryTotalExternalMemoryLL() const { return fTotalExternalMemoryLL; }
  int32_t QueryImageVersion() const { return f7kImageVersion; }

 protected:
  VXO065Heap* MeterBlockHeap() const override { return fMeterHeap; }
  int32_t LoadImplementation(const InstanceStep& step, VXO065ImplementationTuple& tuple, bool* counted) override;
  int32_t LoadInstance(const InstanceStep& step) override;
  int32_t UnloadInstance(const InstanceStep& step) override;
  int32_t UnloadImplementation(const InstanceStep& step, const VXO065ImplementationTuple& tuple) override;

 private:
  void MakeHeaps(const int32_t table[kVXO7kParameterTableWords], bool carry);

  int32_t f7kDSPParameterTableAddress = 0;
  int32_t f7kImageVersion = 1;
  int32_t fClockSpeed = 325000000;
  int32_t fOverheadPerSample = 525;
  int32_t f7kMeterBaseAddress = 0, f7kMeterVectorLength = 0, fMasterMeterBaseAddress = 0, f7kCycleCountAddr = 0;
  int32_t fHeapDMBaseAddress = 0, fHeapPMBaseAddress = 0, fHeapExtBaseAddress = 0, fHeapExtLLBaseAddress = 0;
};

// A host of no box and no DSP (-1 both), for the object archiver.
extern "C" VXOPlugIn36xProcessingHost* VXOPlugIn36xProcessingHost_Factory();
