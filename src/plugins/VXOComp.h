// The compressor family ('cmpM', 'cmpS'): the limiter's classes with its own
// names, user interface and "Ratio" default (2), running the limiter's DSP
// objects. Main thread.
#pragma once

#include "plugins/VXOLimit.h"

VXOPlugInTypeGroup* VXOCompFactory(VXOPlugInEnvironment* environment);

class VXOComp : public VXOLimit {
 public:
  static VXOParameterDescriptor sVXOCompParameters[kVXOLimitParameterCount];

  using VXOLimit::VXOLimit;

 protected:
  // Snapshots of either compressor type.
  bool IsOwnSignature(OSType signature) override;
};

// The compressor's group and meter tables are the limiter's.
inline const VXOParameterGroupDescriptor* const sVXOCompGroups = sVXOLimitGroups;
inline const VXOMeterDescriptor* const sVXOCompMeters = sVXOLimitMeters;

using VXOCompImplementationProxy = VXOLimitImplementationProxy;
using VXOComp065Proxy = VXOLimit065Proxy;
using VXOCompImplementationProxyBase = VXOImplementationProxyBase;
using VXOCompCompProxy = VXOLimitCompProxy;

class VXOCompPlugInType : public VXOLimitPlugInType {
 public:
  VXOCompPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);
  // A VXOComp without host.
  VXOPlugIn* CreateNewPlugIn() override;
};

class VXOCompPlugInTypeGroup : public VXOChannelTypeGroup<VXOCompPlugInType> {
 public:
  explicit VXOCompPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
