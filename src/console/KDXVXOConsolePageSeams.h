// Seams of the console window's two pages from other subsystems: the DSP
// graph page (DITL 4230) and the Record Panel page (DITL 4325). Each plain
// page is a DITL pane with the box tab strip 'btab', the view bar 'btnb'
// and the logo. The graph editor's and the recorder's libraries install
// makers at start-up that make the real pages; without them the plain
// ones serve. Main thread only.
#pragma once

#include "widgets/KDXDITLWidgetHost.h"

extern KDXWidgetDescriptor gVXOGraphPageDescriptor[];
extern KDXWidgetDescriptor gVXOPlainRecordingDescriptor[];

typedef KDXDITLWidgetHost* (*VXOGraphPageMaker)(KDXMultiWidgetHostWindow* window, long ditlId);
// Null takes the maker away.
void VXOSetGraphPageMaker(VXOGraphPageMaker maker);
// The installed maker's page, else the plain one.
KDXDITLWidgetHost* VXOMakeGraphPage(KDXMultiWidgetHostWindow* window, long ditlId);

typedef KDXDITLWidgetHost* (*VXORecordingPageMaker)(KDXMultiWidgetHostWindow* window, long ditlId);
void VXOSetRecordingPageMaker(VXORecordingPageMaker maker);
KDXDITLWidgetHost* VXOMakeRecordingPage(KDXMultiWidgetHostWindow* window, long ditlId);

// What the console window asks of its Record Panel page.
class VXORecordingPage {
 public:
  // Re-reads the channel names the page shows.
  virtual void UpdateChannelNames() = 0;

 protected:
  ~VXORecordingPage() = default;
};
