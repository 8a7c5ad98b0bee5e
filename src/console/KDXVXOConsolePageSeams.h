// Seams of the console window's two pages from other subsystems: the DSP
// graph page (DITL 4230) and the Record Panel page (DITL 4325). Each plain
// page is a DITL pane with the box tab strip 'btab', the view bar 'btnb'
// and the logo. The graph editor's library installs a maker at start-up
// that makes the real DSP graph page; without it the plain one serves.
// Main thread only.
#pragma once

#include "widgets/KDXDITLWidgetHost.h"

extern KDXWidgetDescriptor gVXOGraphPageDescriptor[];
extern KDXWidgetDescriptor gVXORecordingDescriptor[];

typedef KDXDITLWidgetHost* (*VXOGraphPageMaker)(KDXMultiWidgetHostWindow* window, long ditlId);
// Null takes the maker away.
void VXOSetGraphPageMaker(VXOGraphPageMaker maker);
// The installed maker's page, else the plain one.
KDXDITLWidgetHost* VXOMakeGraphPage(KDXMultiWidgetHostWindow* window, long ditlId);

class KDXVXORecordingWidgetHost : public KDXDITLWidgetHost {
 public:
  KDXVXORecordingWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId, KDXWidgetDescriptor* descriptors);
  // Re-reads the channel names it shows (none yet).
  void UpdateChannelNames() {}
};
