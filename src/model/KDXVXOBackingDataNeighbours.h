// The per-box state record's neighbours on the real objects: the box's
// processing hosts and their graphs, its monitor controller and its front
// panel through the box access library. The backing data makes one of
// these around its own members when it writes or reads its record.
// Main thread only.
#pragma once

#include <vector>

#include "model/KDXVXOBackingDataRecord.h"
#include "model/VXOMonitorControllerSection.h"

class VXOPlugInProcessingHost;
struct VXOConnection;

class KDXVXOBackingDataNeighbours : public KDXVXOBackingDataRecordPeer {
 public:
  // hosts in list order (entries may be null); monitor may be null. box is
  // the box library's number, asked only while online.
  KDXVXOBackingDataNeighbours(const std::vector<VXOPlugInProcessingHost*>& hosts, VXOMonitorControllerSection* monitor,
                              UInt32 box, bool online, VXOConnection* connection = nullptr)
      : fHosts(hosts), fMonitor(monitor), fBox(box), fOnline(online), fConnection(connection) {}

  long QueryNumberOfProcessingHosts() override { return long(fHosts.size()); }
  const char* QueryNthHostDescription(long n) override;
  bool WriteNthGraph(long n, QVStream& stream) override;
  bool ReadNthGraph(long n, QVStream& stream, bool clearAfter) override;
  bool SkipGraph(QVStream& stream) override;

  bool HasMonitorController() override { return fMonitor != nullptr; }
  void WriteMonitorSection(QVStream& stream) override;
  // Without a controller the section is read and dropped all the same.
  void ReadMonitorSection(QVStream& stream, bool apply) override;

  void ReadFrontPanelPrefsFromHW(KDXFrontPanelSettings& settings) override;
  void InitFPPrefs(KDXFrontPanelSettings& settings) override;

 private:
  const std::vector<VXOPlugInProcessingHost*>& fHosts;
  VXOMonitorControllerSection* fMonitor;
  UInt32 fBox;
  bool fOnline;
  VXOConnection* fConnection;
};
