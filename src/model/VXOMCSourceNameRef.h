// VXOMCSourceNameRef: the name of a static output of a DSP graph that the
// monitor controller feeds: "MC " and the short name of the channel (by
// the bus format and channel index), or "Assigned to MC" for an output the
// controller holds silent (channel index -1). The graph owns it. Main
// thread only.
#pragma once

#include "hosting/VXOGraphSourceNameRef.h"

class VXOMCSourceNameRef : public VXOGraphSourceNameRef {
 public:
  VXOMCSourceNameRef(int32_t channelIndex, int32_t busType);
  // "MC " and the channel's short name (nothing after "MC " for a channel
  // outside the format); "Assigned to MC" for channel index -1.
  KDXString& QueryBaseName(KDXString& s) override;
  KDXString& QueryFullPathName(KDXString& s) override { return QueryBaseName(s); }
  KDXString& QuerySubPathName(KDXString& s) override { return QueryBaseName(s); }
  int32_t QueryOrder() override { return 0; }
  VXOGraphSourceNameRef* clone() override;
  const char* GetFactoryName() override { return "VXOMCSourceNameRef"; }
  int32_t GetArchiveVersionNumber() override { return 0; }
  // The base class, then "mBusType".
  void ArchiveWith(QVArchiver* archiver, long version) override;

  int32_t QueryBusType() const { return mBusType; }

 private:
  int32_t mBusType;
};

// A reference (0, 0) for the object archiver; the caller owns it.
VXOMCSourceNameRef* VXOMCSourceNameRef_Factory();
