// The bus's archive record (version 3) and that of the name of a bus
// channel. Reading checks what it takes before using it: the bus type, the
// counts (against the bytes left) and the proxies' hosts.
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"

namespace {
void ArchiveField(QVArchiver* archiver, const char* key, SInt32& field) {
  long value = field;
  archiver->Archive(key, value);
  if (archiver->QueryIsUnarchiving()) field = SInt32(value);
}

// Version 0 records count output paths from before two paths were added at 16.
SInt32 RaisedPath(long path, long version) { return SInt32(version == 0 && path > 15 ? path + 2 : path); }

// A count read from the archive: each item takes at least a byte.
void CheckCount(QVArchiver* archiver, long count) {
  if (count < 0 || count > archiver->BytesLeft()) throw QVArchiver::malformedArchive();
}
}  // namespace

void VXOMixerBus::ArchiveWith(QVArchiver* archiver, long version) {
  const bool reading = archiver->QueryIsUnarchiving();
  archiver->ArchiveObject("mOwner", mOwner, true);
  SInt32 type = mBusType;
  ArchiveField(archiver, "mBusType", type);
  if (reading) {
    if (type < 0 || type >= kVXONumBusTypes) throw QVArchiver::malformedArchive();
    mBusType = type;
  }
  ArchiveField(archiver, "mBusMode", mBusMode);
  archiver->ArchiveObject("mBusName", mBusName);
  ArchiveField(archiver, "mBusWidth", mBusWidth);
  // The width is the type's, whatever the record says.
  if (reading) mBusWidth = SInt32(QueryBusWidthFromType(mBusType));
  ArchiveField(archiver, "mBusSupportsDedicatedSolo", mBusSupportsDedicatedSolo);

  if (reading) {
    VXOMasterStrip* old = mMasterFaderStrip;
    mMasterFaderStrip = nullptr;
    delete old;
  }
  archiver->ArchiveObject("mMasterFaderStrip", mMasterFaderStrip, true);
  if (reading && mMasterFaderStrip != nullptr) {
    mMasterFaderStrip->SetName(mBusName);
    mMasterFaderStrip->SetOwner(mOwner);
    if (mMasterFaderStrip->QueryTargetBus() != this) mMasterFaderStrip->SetTargetBus(this);
  }
  archiver->Archive("mStripColor", mStripColor);
  archiver->Archive("mBusSoloStatus", mBusSoloStatus);
  long path = mAssignedOutputPath;
  archiver->Archive("mAssignedOutputPath", path);
  if (reading) mAssignedOutputPath = RaisedPath(path, version);
  archiver->Archive("mAssignedToMonitorController", mAssignedToMonitorController);

  long count = long(mMultedOutputPaths.size());
  archiver->Archive("numMults", count);
  if (reading) {
    CheckCount(archiver, count);
    mMultedOutputPaths.clear();
    for (long i = 0; i < count; i++) {
      long mult = 0;
      archiver->Archive("multPath", mult);
      mMultedOutputPaths.insert(RaisedPath(mult, version));
    }
  } else {
    for (SInt32 p : mMultedOutputPaths) {
      long mult = p;
      archiver->Archive("multPath", mult);
    }
  }
  if (version >= 2) archiver->Archive("mUUID", mUUID);
  if (version < 3 || !QueryArchiveIncluesDSPLayoutData(archiver)) return;

  archiver->ArchiveObject("mOutputMixer", mOutputMixer, true);
  unsigned long proxies = mMixerProxies.size();
  archiver->Archive("numberOfPlugins", proxies);
  if (!reading) {
    for (auto& [host, proxy] : mMixerProxies) {
      VXOPlugInProcessingHost* h = host;
      VXOMixerProxy* p = proxy;
      archiver->ArchiveObject("ph", h, true);
      archiver->ArchiveObject("mp", p, true);
    }
    return;
  }
  CheckCount(archiver, long(proxies));
  for (auto& [host, proxy] : mMixerProxies)
    if (proxy != mOutputMixer) delete proxy;
  mMixerProxies.clear();
  for (unsigned long i = 0; i < proxies; i++) {
    VXOPlugInProcessingHost* host = nullptr;
    VXOMixerProxy* proxy = nullptr;
    // The hosts belong to their boxes, which the archive holds before the
    // mixer: a host read here only is passed over.
    archiver->ArchiveObject("ph", host, false);
    archiver->ArchiveObject("mp", proxy, true);
    if (proxy == nullptr) continue;
    if (host == nullptr || mMixerProxies.count(host) != 0) throw QVArchiver::malformedArchive();
    mMixerProxies[host] = proxy;
  }
  if (mOutputMixer != nullptr) {
    bool held = false;
    for (auto& [host, proxy] : mMixerProxies) held = held || proxy == mOutputMixer;
    // The output mixer is one of the map's, or the bus would own it twice.
    if (!held) throw QVArchiver::malformedArchive();
  }
}

void VXOBusSourceNameRef::ArchiveWith(QVArchiver* archiver, long version) {
  VXOGraphSourceNameRef::ArchiveWith(archiver, version);
  archiver->ArchiveObject("mBus", mBus, true);
  archiver->Archive("mIsPreInsert", mIsPreInsert);
}
