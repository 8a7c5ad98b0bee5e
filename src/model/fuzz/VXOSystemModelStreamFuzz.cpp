// Fuzz target over the whole-console state stream as a file, a document or
// a box snapshot hands it to the model: the first byte picks a box
// snapshot's read (0) or a file's (1), the rest is the stream. A stream
// that is refused must leave the model as it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/QVStream.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemModel.h"
#include "model/tests/ConsoleNeighbours.h"
#include "platform/carbon/Dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The neighbours the console installs: the box tables and the monitor
  // controllers whose sections the records carry.
  QVSetFactoryLookup(VXOMakeArchivedObject);
  VXOSetConsoleWindowServices(modeltest::ConsoleWindowServices());
  VXOSetMonitorControllerServices(modeltest::MonitorControllerServices());
  auto* model = new VXOSystemModel;
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  std::vector<uint8_t> bytes(data + 1, data + size);
  QVMemoryStream stream(bytes.data(), long(bytes.size()));
  // A stream of a later version is read with a notice: nobody is there to
  // dismiss it but this answer.
  KDXPushScriptedAnswer("command ok  ");
  const bool read = model->ReadModelFromStream(stream, (data[0] & 1) != 0);
  vxo::answers::Clear();
  if (!read && (model->GetNumberOfUnits() != 0 || model->QueryMixerModel() != mixer || stream.GetPosition() != 0))
    std::abort();
  if (model->QuerySuppressStatePush()) std::abort();
  std::vector<KDXVXOBackingData*> units;
  for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i) units.push_back(model->GetUnit(i));
  delete model;
  for (KDXVXOBackingData* unit : units) delete unit;
  VXOSetMonitorControllerServices(nullptr);
  VXOSetConsoleWindowServices(nullptr);
  QVSetFactoryLookup(nullptr);
  return 0;
}
