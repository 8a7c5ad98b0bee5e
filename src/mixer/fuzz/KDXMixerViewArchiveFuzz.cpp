// Fuzz target over a mixer window's view in an object archive of either
// form, as a mixer configuration file or a console state holds it: the
// strip count, each entry's type, its strip or bus (references to the
// mixer's own, which the archive names first), widths, selection and
// scale. Any bytes give a row of panes for the mixer's strips and busses
// or an archiver error, never a crash, a hang or a leak.
#include <cstdint>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  auto* model = new VXOSystemModel;
  VXOSetArchivePlugInEnvironment(model->QueryPlugInEnvironment());
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* bus = mixer->NewBus(KDXString("Bus"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strips[2] = {mixer->NewHardwareStrip(VXOChannelRef(), bus),
                                        mixer->NewHardwareStrip(VXOChannelRef(), nullptr)};
  auto* row = new KDXMixerWidgetPane(KDXRect(0, 0, 400, 700), KDXString("MixerPane"), nullptr);
  std::vector<uint8_t> bytes(data, data + size);
  QVMemoryStream stream(bytes.data(), long(bytes.size()));
  try {
    QVArchiver reader(false, &stream, true, nullptr);
    reader.ArchiveExternalReference("s0", strips[0]);
    reader.ArchiveExternalReference("s1", strips[1]);
    reader.ArchiveExternalReference("b0", bus);
    KDXMixerWidgetPane* view = row;
    reader.ArchiveObject("View", view, false);
  } catch (const QVArchiver::exception&) {
  } catch (const notEnoughBytes&) {
  }
  // Only the mixer's own strips and bus, each width within its bounds.
  for (long i = 0; i < row->QueryNumberOfStrips(); ++i) {
    KDXMixerStripPane* pane = row->QueryNthStrip(i);
    if (pane->QueryModelStrip() != nullptr && pane->QueryModelStrip() != strips[0] &&
        pane->QueryModelStrip() != strips[1])
      __builtin_trap();
    if (pane->QueryStripType() != kMixerChannelStrip && pane->QueryBus() != bus) __builtin_trap();
    if (pane->QueryWidthInPixels() <= 0 && pane->QueryStripWidthScale() > 0.02) __builtin_trap();
    if (pane->QueryStripNumber() != i) __builtin_trap();
  }
  row->ArrangeStrips();
  row->ClearView();
  delete row;
  delete model;
  VXOSetArchivePlugInEnvironment(nullptr);
  QVSetFactoryLookup(nullptr);
  return 0;
}
