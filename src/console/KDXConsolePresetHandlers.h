// The handlers of the console's five preset popups: each fetches the
// current settings as a block, gives a factory block, applies a block and
// compares one with the current settings, on one input channel, one output
// channel, one hardware mix (the tab strip picks which), the output
// patchbay or the routing matrix. Blocks go out big-endian with marker 0;
// factory blocks of the first four are native with marker 1; setters and
// comparisons take either (KDXConsolePresetBlocks.h). A block of another
// kind, or one that fails the check, is ignored without a message.
//
// The panes give the settings and apply them through the two interfaces
// below, which the I/O and mixer pane and the legacy routing pane
// implement. Main thread only.
#pragma once

#include "console/KDXConsolePresetBlocks.h"
#include "console/KDXHierarchicalParamPopup.h"

// The I/O and mixer pane's side of its presets, on the current box.
class KDXIOPanePresets {
 public:
  virtual ~KDXIOPanePresets() = default;
  // The current settings, in this machine's order.
  virtual KDXInputConfigBlock GetInputConfigBlock(long channel) = 0;
  virtual KDXOutputConfigBlock GetOutputConfigBlock(long channel) = 0;
  virtual KDXMixConfigBlock GetMixConfigBlock(long mix) = 0;
  // Apply a block that passed the check, native.
  virtual void SetInputConfigBlock(long channel, const KDXInputConfigBlock& block) = 0;
  virtual void SetOutputConfigBlock(long channel, const KDXOutputConfigBlock& block) = 0;
  virtual void SetMixConfigBlock(long mix, const KDXMixConfigBlock& block) = 0;
};

// The legacy routing pane's side, on the current box.
class KDXRoutingPanePresets {
 public:
  virtual ~KDXRoutingPanePresets() = default;
  virtual KDXPatchbayConfigurationBlock GetPatchbayConfigBlock() = 0;
  // The backing data's factory patchbay.
  virtual KDXPatchbayConfigurationBlock GetFactoryPatchbayConfigBlock() = 0;
  // Applies a patchbay block that passed the check (version above 0).
  virtual void SetPatchbayConfigBlock(const KDXPatchbayConfigurationBlock& block) = 0;
  // Whole 'mtrx' blocks (KDXMatrixConfigPayload.h), current and factory.
  virtual KDXParamBlock GetMatrixConfigBlock() = 0;
  virtual KDXParamBlock GetMatrixFactoryConfigBlock() = 0;
  // Applies an 'mtrx' block of length bytes and refreshes the matrix and
  // the mixer tabs whatever it held.
  virtual void SetMatrixConfigBlock(const UInt8* block, size_t length) = 0;
};

// The handler kind of a tab strip's preset popup: before the strip opens
// the popup it stores its current tab's map value here.
class KDXRoundedAlphaTabbedBevelPBH : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  ~KDXRoundedAlphaTabbedBevelPBH() override = default;
  long fMappedIndex = 0;
};

class KDXInputConfigHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  KDXInputConfigHandler(KDXIOPanePresets* pane, long channel) : fPane(pane), fChannel(channel) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  KDXIOPanePresets* fPane;
  long fChannel;
  KDXInputConfigBlock fDefault;
};

class KDXOutputConfigHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  KDXOutputConfigHandler(KDXIOPanePresets* pane, long channel) : fPane(pane), fChannel(channel) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  KDXIOPanePresets* fPane;
  long fChannel;
  KDXOutputConfigBlock fDefault;
};

// Works on the mix its mapped index names (0 until a tab strip sets it).
class KDXMixConfigHandler : public KDXRoundedAlphaTabbedBevelPBH {
 public:
  explicit KDXMixConfigHandler(KDXIOPanePresets* pane) : fPane(pane), fDefault(KDXDefaultMixConfigBlock()) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  KDXIOPanePresets* fPane;
  KDXMixConfigBlock fDefault;
};

class KDXPatchbayHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  explicit KDXPatchbayHandler(KDXRoutingPanePresets* pane) : fPane(pane) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  KDXRoutingPanePresets* fPane;
};

// Compares the payloads byte for byte, as far as the current one reaches.
class KDXMatrixHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  explicit KDXMatrixHandler(KDXRoutingPanePresets* pane) : fPane(pane) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  KDXRoutingPanePresets* fPane;
};
