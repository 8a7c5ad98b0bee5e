// Seams of the console window's two pages from other subsystems: the DSP
// graph page (DITL 4230) and the Record Panel page (DITL 4325). Each is a
// DITL pane with the box tab strip 'btab', the view bar 'btnb' and the
// logo; the graph editor and the Record Panel replace them under the same
// names. Main thread only.
#pragma once

#include "widgets/KDXDITLWidgetHost.h"

extern KDXWidgetDescriptor gVXOGraphPageDescriptor[];
extern KDXWidgetDescriptor gVXORecordingDescriptor[];

class VXOPlugInGraphWidgetHost : public KDXDITLWidgetHost {
 public:
  VXOPlugInGraphWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId);
};

class KDXVXORecordingWidgetHost : public KDXDITLWidgetHost {
 public:
  KDXVXORecordingWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId, KDXWidgetDescriptor* descriptors);
  // Re-reads the channel names it shows (none yet).
  void UpdateChannelNames() {}
};
