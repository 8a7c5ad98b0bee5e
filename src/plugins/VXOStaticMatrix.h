// The static matrix mixers ('sm33', 'sm44', 'sm55', 'sm66'): n inputs into
// n outputs, one gain from -1 to 1 per crosspoint, crosspoint r x n + c
// from input c + 1 to output r + 1. Each type builds its own parameter
// table. The whole matrix is sent on every change, in one packet when the
// host's largest packet (taken when the proxy is made) holds it, else in
// parts; the identity while bypassed. Main thread.
//
// Packets: {0, n x n gains}; {3, m, k, gains k .. k + m - 1};
// {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXOStaticMatrixFactory(VXOPlugInEnvironment* environment);

class VXOStaticMatrixImplementationProxy {
 public:
  VXOStaticMatrixImplementationProxy(VXOPlugIn* plugin, int32_t n);
  // Sends the matrix; nothing at this level.
  virtual void AssertState();
  virtual ~VXOStaticMatrixImplementationProxy();
  // Sends the matrix again outside a batch.
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  // The gain of crosspoint a x n + b; others are ignored.
  virtual void HandleCrosspoint(int32_t a, int32_t b, double gain);
  virtual void HandleMasterBypass(bool on);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);

  // The plug-in's batch; the outermost close sends the matrix, changed or
  // not, and clears the changed bits. An unpaired close does nothing.
  void AccumulateUpdates() { fNesting++; }
  void FlushUpdates();

  int32_t QuerySize() const { return fSize; }
  double QueryCrosspoint(int32_t k) const { return k >= 0 && size_t(k) < fGains.size() ? fGains[size_t(k)] : 0.0; }
  bool QueryBypass() const { return fBypass; }

 protected:
  // The gain word of crosspoint k: the identity's while bypassed.
  uint32_t GainWord(int32_t k) const;
  // Sends at once outside a batch, else marks every changed bit.
  void Changed();

  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  int32_t fNesting = 0;
  uint32_t fChanged = 0;
  const int32_t fSize;  // n
  bool fBypass = false;
  std::vector<double> fGains;  // n x n
};

class VXOStaticMatrix065Proxy : public VXOStaticMatrixImplementationProxy {
 public:
  // maxPacketWords: the host's largest packet, at least 4.
  VXOStaticMatrix065Proxy(VXOPlugIn* plugin, int32_t n, int32_t maxPacketWords);
  ~VXOStaticMatrix065Proxy() override;
  // The whole matrix as block 0 when it fits a packet, else block 3 parts
  // of up to maxPacketWords - 3 crosspoints.
  void AssertState() override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;

  // The smallest packet that holds a part of the matrix.
  static constexpr int32_t kSmallestPacket = 4;

 private:
  const int32_t fMaxPacketWords;
  std::vector<uint32_t> fPacket;  // n x n + 1 words
};

class VXOStaticMatrixPlugIn : public VXOForwardingPlugIn<VXOStaticMatrixImplementationProxy> {
 public:
  static const VXOParameterDescriptor kBypassTuple;

  VXOStaticMatrixPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                        int32_t n);

  // No level ever reaches the meters.
  void RefreshMeterData() override;
  // One row of the generic grid is one output.
  int32_t QueryGenericParamColumns() override;

  // By the record index: (index >> 16, index & 0xFFFF).
  static void HandleCrosspoint(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // For instruction sets 1 and 9 on a host whose packets hold a part of
  // the matrix; else none.
  VXOStaticMatrixImplementationProxy* CreateProxyForISA(int32_t architecture) override;

  const int32_t fSize;
};

extern const VXOParameterGroupDescriptor sVXOStaticMatrixGroups[];
extern const VXOMeterDescriptor sVXOStaticMatrixMeters[];

class VXOStaticMatrixPlugInType : public VXOBuiltInPlugInType {
 public:
  // Builds its n x n + 1 records.
  VXOStaticMatrixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature, int32_t n);
  ~VXOStaticMatrixPlugInType() override;

  VXOPlugIn* CreateNewPlugIn() override;
  // "VXO%dx%dMatrix.vxoobj"; a package of its own for each call.
  VXORemoteImplementationPackage* Create065Package() override;

 private:
  const int32_t fSize;
  std::vector<VXOParameterDescriptor> fTable;
  std::vector<std::string> fNames;  // of the crosspoints
  std::string fNameText, fCompleteNameText, fDescriptionText;
};

class VXOStaticMatrixPlugInTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  explicit VXOStaticMatrixPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  // Type i has n = i + 3.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
