// The names of strip slot outputs that feed static outputs of a plug-in
// graph, so that the console can show what drives each box output:
// VXOStripSourceNameRef names a strip's direct output (post insert, marked
// "[Post]", or pre insert), VXOStripIOSourceNameRef the send of a hardware
// insert (marked " [IO]"). Both list in strip view order. The graph owns
// the name of each of its static outputs. Main thread only.
#pragma once

#include "hosting/VXOGraphSourceNameRef.h"

class VXOAbstractChannelStrip;

class VXOStripSourceNameRef : public VXOGraphSourceNameRef {
 public:
  VXOStripSourceNameRef() = default;
  VXOStripSourceNameRef(VXOAbstractChannelStrip* strip, int32_t channelIndex, bool isPreInsert);
  // The strip's source name of the channel, with "[Post]" after a post
  // insert one; "Invalid Strip Reference" once the strip is gone.
  KDXString& QueryBaseName(KDXString& s) override;
  KDXString& QueryFullPathName(KDXString& s) override { return QueryBaseName(s); }
  KDXString& QuerySubPathName(KDXString& s) override { return QueryBaseName(s); }
  // The strip's view position.
  int32_t QueryOrder() override;
  VXOGraphSourceNameRef* clone() override;
  const char* GetFactoryName() override { return "VXOStripSourceNameRef"; }
  int32_t GetArchiveVersionNumber() override { return 0; }
  void ArchiveWith(QVArchiver* archiver, long version) override;

  VXOAbstractChannelStrip* QueryStrip() const { return mStrip; }
  bool QueryIsPreInsert() const { return mIsPreInsert; }

 private:
  VXOAbstractChannelStrip* mStrip = nullptr;
  bool mIsPreInsert = false;
};

class VXOStripIOSourceNameRef : public VXOGraphSourceNameRef {
 public:
  VXOStripIOSourceNameRef() = default;
  VXOStripIOSourceNameRef(VXOAbstractChannelStrip* strip, int32_t channelIndex, long slot);
  // The strip's source name of the channel and " [IO]".
  KDXString& QueryBaseName(KDXString& s) override;
  KDXString& QueryFullPathName(KDXString& s) override { return QueryBaseName(s); }
  KDXString& QuerySubPathName(KDXString& s) override { return QueryBaseName(s); }
  int32_t QueryOrder() override;
  VXOGraphSourceNameRef* clone() override;
  const char* GetFactoryName() override { return "VXOStripIOSourceNameRef"; }
  int32_t GetArchiveVersionNumber() override { return 0; }
  void ArchiveWith(QVArchiver* archiver, long version) override;

  VXOAbstractChannelStrip* QueryStrip() const { return mStrip; }
  long QuerySlot() const { return mSlot; }

 private:
  VXOAbstractChannelStrip* mStrip = nullptr;
  long mSlot = 0;
};

VXOStripSourceNameRef* VXOStripSourceNameRef_Factory();
VXOStripIOSourceNameRef* VXOStripIOSourceNameRef_Factory();
// How the slot references and channel references archive a strip field: a
// reference to a strip the archive already holds, else none (also for a
// strip that is gone); read, a reference to a strip the archive made before
// resolves, while a whole strip is passed over and reads as none. Strips
// are made only where they are owned: by their mixer's record.
void VXOArchiveStripField(QVArchiver* archiver, const char* key, VXOAbstractChannelStrip*& strip);
