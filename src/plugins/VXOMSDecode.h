// The 2x2 gain-matrix blocks sharing one DSP object and one proxy: the
// mid/side processor 'mMSd' (decode, encode, or both, with width, rotation
// and polarity), the mid/side decoder 'MSdc' and the static 2x2 matrix
// 'm22m' (four crosspoints set directly). The console computes the matrix;
// the DSP applies it: output j = m(j,0) x input 0 + m(j,1) x input 1. Old
// processor snapshots (version 0) are converted on the way in. Main thread.
//
// Packets: {0, m00, m01, m10, m11} (the identity while bypassed);
// {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXOMSDecodeFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOMSDecodeParameterCount = 7;
constexpr int32_t kVXOMSDecoderParameterCount = 4;
constexpr int32_t kVXO2x2MatrixParameterCount = 5;
constexpr int32_t kVXOMSModeCount = 5;

// "Decode (Constant Amplitude)" ... "LR->MS->LR" by the value truncated;
// an empty text outside the modes.
void VXOMSModeParamToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                            int32_t length);

class VXOMSDecodeImplementationProxy {
 public:
  explicit VXOMSDecodeImplementationProxy(VXOPlugIn* plugin);
  // Sends the matrix; nothing at this level.
  virtual void AssertState();
  virtual ~VXOMSDecodeImplementationProxy();
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  // No parameter reaches these three; their values are only kept.
  virtual void HandleMasterEnable(bool on);
  virtual void HandleMSEnable(bool on);
  virtual void HandleDelayMid(double samples);
  virtual void HandleDelaySide(double samples);
  virtual void HandleWidth(double width);
  virtual void HandleRotation(double degrees);
  // Element 2a + b (0 m00, 1 m01, 2 m10, 3 m11); from then on the matrix is
  // no longer computed from the mid/side fields. Others are ignored.
  virtual void HandleCrosspoint(int32_t a, int32_t b, double value);
  virtual void HandleInvertMid(bool on);
  virtual void HandleInvertSide(bool on);
  virtual void HandleMasterBypass(bool on);
  virtual void HandleMode(int32_t mode);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);

  // The matrix from the mid/side fields (the identity while bypassed), then
  // three trace lines on standard error.
  void ComputeMatrix();

  // The plug-in's batch; the outermost close asserts the state. An
  // unpaired close does nothing.
  void AccumulateUpdates() { fDepth++; }
  void FlushUpdates();

  double QueryMatrix(int32_t element) const { return element >= 0 && element < 4 ? fMatrix[element] : 0.0; }
  bool QueryComputesMatrix() const { return fComputeMatrix; }
  bool QueryBypass() const { return fBypass; }

 protected:
  // Asserts at once outside a batch.
  void Changed();

  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  int32_t fDepth = 0;
  bool fMasterEnable = true;
  bool fMSEnable = true;
  double fDelayMid = 0.0;
  double fDelaySide = 0.0;
  double fWidth = 1.0;
  double fRotation = 0.0;
  bool fInvertMid = false;
  bool fInvertSide = false;
  bool fBypass = false;
  int32_t fMode = 0;
  // m00, m01, m10, m11; the identity until first computed or set.
  double fMatrix[4] = {1.0, 0.0, 0.0, 1.0};
  bool fComputeMatrix = true;
};

// The box DSP's and the 7k card's: the matrix packet and the routing.
class VXOMSDecode065Proxy : public VXOMSDecodeImplementationProxy {
 public:
  explicit VXOMSDecode065Proxy(VXOPlugIn* plugin);
  ~VXOMSDecode065Proxy() override;
  // Computes the matrix when it follows the mid/side fields, then sends it.
  void AssertState() override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;
};

// What the processor, the decoder and the 2x2 matrix share.
class VXOMatrixBlock : public VXOForwardingPlugIn<VXOMSDecodeImplementationProxy> {
 public:
  using VXOForwardingPlugIn::VXOForwardingPlugIn;

  // No level ever reaches the meters.
  void RefreshMeterData() override;

  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // The box-DSP proxy for instruction sets 1 and 9; else none.
  VXOMSDecodeImplementationProxy* CreateProxyForISA(int32_t architecture) override;
};

// The processor and the decoder.
class VXOMSDecode : public VXOMatrixBlock {
 public:
  static VXOParameterDescriptor sVXOMSDecodeParameters[kVXOMSDecodeParameterCount];
  static VXOParameterDescriptor sVXOMSDecoderParameters[kVXOMSDecoderParameterCount];

  VXOMSDecode(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment);

  int16_t QuerySnapshotVersionNumber() override;
  // Versions 0 (the older layout of nine values) and 1.
  bool ValidateVersion(int16_t version) override;
  // Applies both versions itself, in one batch.
  bool HandleNonStandardSnapshot(VXOPlugInSnapshot* snapshot) override;
  // 2 for the decoder, the base's for the processor.
  int32_t QueryGenericParamColumns() override;

  static void HandleMSEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  // User data 0 the mid, any other the side.
  static void HandleInvert(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMode(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleWidth(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleRotation(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
};

class VXO2x2MatrixPlugIn : public VXOMatrixBlock {
 public:
  static VXOParameterDescriptor sVXO2x2MatrixParameters[kVXO2x2MatrixParameterCount];

  VXO2x2MatrixPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment);

  int32_t QueryGenericParamColumns() override;

  // By the record index: (index / 65536, index % 65536).
  static void HandleCrosspoint(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
};

extern const VXOParameterGroupDescriptor sVXOMSDecodeGroups[];
extern const VXOParameterGroupDescriptor sVXO2x2MatrixGroups[];
extern const VXOMeterDescriptor sVXOMSDecodeMeters[];
extern const VXOMeterDescriptor sVXO2x2MatrixMeters[];

// The processor and the decoder, told apart by the signature.
class VXOMSDecodePlugInType : public VXOBuiltInPlugInType {
 public:
  VXOMSDecodePlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature);

  VXOPlugIn* CreateNewPlugIn() override;
  // "VXOMSDecode.vxoobj".
  VXORemoteImplementationPackage* Create065Package() override;
};

class VXO2x2MatrixPlugInType : public VXOBuiltInPlugInType {
 public:
  VXO2x2MatrixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment);

  VXOPlugIn* CreateNewPlugIn() override;
  // "VXOMSDecode.vxoobj".
  VXORemoteImplementationPackage* Create065Package() override;
};

class VXOMSDecodePlugInTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  explicit VXOMSDecodePlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
