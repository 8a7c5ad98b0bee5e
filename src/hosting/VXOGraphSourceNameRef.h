// VXOGraphSourceNameRef, the name of the signal that feeds one static output
// of a plug-in graph, so that strips, busses and the record panel can show
// where an output's signal comes from. The graph owns one per output (or
// none). This base names nothing ("Unknown"); the console's strips, busses
// and monitor sources subclass it. Main thread only.
#pragma once

#include <cstdint>

#include "framework/KDXString.h"

class QVArchiver;

class VXOGraphSourceNameRef {
 public:
  VXOGraphSourceNameRef() = default;
  VXOGraphSourceNameRef(const VXOGraphSourceNameRef&) = delete;
  VXOGraphSourceNameRef& operator=(const VXOGraphSourceNameRef&) = delete;
  virtual ~VXOGraphSourceNameRef();

  // Each sets s and returns it.
  virtual KDXString& QueryBaseName(KDXString& s);      // "Unknown"
  virtual KDXString& QueryFullPathName(KDXString& s);  // "Unknown"
  virtual KDXString& QuerySubPathName(KDXString& s);   // ""
  virtual void SetChannelIndex(int32_t n) { mChanIndex = n; }
  virtual int32_t QueryOrder() { return 0; }
  // A new reference of the same kind; the caller owns it.
  virtual VXOGraphSourceNameRef* clone();
  virtual const char* GetFactoryName() { return "VXOGraphSourceNameRef"; }
  virtual int32_t GetArchiveVersionNumber() { return 0; }
  // "mChanIndex".
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  int32_t QueryChannelIndex() const { return mChanIndex; }

 protected:
  int32_t mChanIndex = 0;
};

// A base reference for the object archiver; the caller owns it.
extern "C" VXOGraphSourceNameRef* VXOGraphSourceNameRef_Factory();
