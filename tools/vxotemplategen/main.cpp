// Writes the console templates of the bundle at build time: for each
// wrapper of the table below, "<resources>/Templates/<wrapper>/template",
// a console document holding a console without boxes whose mixer has the
// template's busses, each with its strips, and whose console window shows
// the template's pane. The document is what the console's own writer
// writes (the whole-console state stream without DSP layout data), so a
// template reads back exactly as a saved document does. A file whose
// bytes would not change is left alone.
// Usage: vxotemplategen RESOURCES_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "framework/QVStream.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerModelSeam.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModel.h"

namespace {

struct Bus {
  const char* name;
  VXOPathConfigurationType type;
  int strips;
};

struct Template {
  const char* wrapper;
  SInt32 pane;  // the console window's active pane
  std::vector<Bus> busses;
};

const Template kTemplates[] = {
    {"Tracking", 1, {{"Monitor", kVXOPathStereo, 4}, {"Cue 1", kVXOPathStereo, 2}, {"Cue 2", kVXOPathStereo, 2}}},
    {"StereoMaster", 3, {{"Master", kVXOPathStereo, 2}}},
};

bool WriteIfChanged(const std::string& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.good() && old == bytes) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vxotemplategen RESOURCES_FOLDER\n");
    return 2;
  }
  for (const Template& t : kTemplates) {
    auto* model = new VXOSystemModel;
    VXOAbstractMixer* mixer = model->QueryMixerModel();
    for (const Bus& b : t.busses) {
      VXOMixerBus* bus = mixer->NewBus(KDXString(b.name), b.type, 0, -1);
      // Strips of stereo pairs of a box the template does not name.
      for (int s = 0; s < b.strips; ++s) mixer->NewHardwareStrip(VXOChannelRef(nullptr, 1, 2 * s, 2), bus);
    }
    VXOQueryStateWindowServices()->ActivatePane(t.pane);
    QVMemoryStream stream(4096);
    if (!model->WriteModelToStream(stream, false, false)) {
      std::fprintf(stderr, "vxotemplategen: the template \"%s\" could not be written\n", t.wrapper);
      return 1;
    }
    const std::string folder = std::string(argv[1]) + "/Templates/" + t.wrapper;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string bytes(static_cast<const char*>(stream.GetBuffer(false)), size_t(stream.GetStreamLength()));
    if (!WriteIfChanged(folder + "/template", bytes)) {
      std::fprintf(stderr, "vxotemplategen: cannot write %s/template\n", folder.c_str());
      return 1;
    }
    delete model;
  }
  return 0;
}
