// Writes console state streams through the model's own writer, from models
// built on emulated boxes, and reads them back the way the console does:
//
//   vxostategen console OUT
//     a mixer (two busses, strips, a plug-in, a macro, a send and an I/O
//     insert) on a TRV-8 with a 7k card, serial 1, written as the console
//     writes "VXO Console State" at quit;
//   vxostategen mixer FILE OUT [snapshot]
//     reads FILE (a state file; with "snapshot" a box snapshot block as it
//     lies in the box) with the same box online, and writes to OUT the
//     mixer it got, written again in the text form (its element alone),
//     then a line of the proxies the stream archives and one a bus of its
//     proxy on the card;
//   vxostategen seeds DIR
//     the whole-console stream fuzz target's seeds: cut-record,
//     no-units-dsp, two-units-file, two-units-snapshot.
//
// A test-support program: the console tests run "console" and "mixer";
// "seeds" is run by hand when the stream's format changes. It runs on the
// virtual clock, with a private preferences folder it removes at the end.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boxaccess/FWUtil_Notifier.h"
#include "boxaccess/VXODriverReference.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXApplication.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "mixer/KDXMixerWindowServices.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOBoxSnapshot.h"
#include "model/VXOChannelRef.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "platform/iokit/IOKitLib.h"
#include "plugins/VXOBuiltInTypeGroups.h"
#include "sim/box/BoxConfig.h"

namespace {

// The console's neighbours of the model, the emulated boxes of list, each
// handed to the model as the box-added handlers hand it, and (full) the
// built-in plug-in types and the mixer window; everything goes again at
// the end.
class Console {
 public:
  explicit Console(const char* list, bool full = true) {
    vxo::clock::UseVirtualClock(true);
    // Preferences go to a folder of our own, never the user's.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vxostategen-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("vxostategen: a preferences folder");
      std::exit(5);
    }
    fHome = pattern;
    setenv("XDG_CONFIG_HOME", fHome.c_str(), 1);
    fApp = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    VXOSetConsoleWindowServices(KDXVXOConsoleWindowServices());
    VXOSetMonitorControllerServices(VXOMonitorControllerServicesInstance());
    model = new VXOSystemModel;
    VXOPlugInEnvironment* env = model->QueryPlugInEnvironment();
    QVSetFactoryLookup(VXOMakeArchivedObject);
    VXOSetArchivePlugInEnvironment(env);
    int count = 0;
    const VXOTypeGroupFactoryEntry* factories = full ? VXOBuiltInTypeGroupFactories(&count) : nullptr;
    for (int i = 0; i < count; ++i)
      if (VXOPlugInTypeGroup* group = factories[i].factory(env)) {
        env->RegisterPlugInTypeGroup(group);
        fGroups.emplace_back(group);
      }
    // The mixer window, as the console makes it before it reads a state:
    // its view is part of the console's streams.
    if (full) {
      fMixerWindow = new KDXMixerPaneWindow(nullptr, false);
      KDXInstallMixerWindowServices();
    }
    if (list == nullptr) return;
    fMachine = vxo::sim::BuildSimMachine(list, nullptr);
    vxo::iokit::UseBus(fMachine.bus);
    if (VXOAPIInitialize() != 0) return;
    fConnection = VXOOpenConnection();
    // A box joins as an 'VXOh' event on the application target.
    EventTypeSpec spec = {kVXOBoxEventClass, kVXOBoxEventAdded};
    InstallEventHandler(GetApplicationEventTarget(), AddedEvent, 1, &spec, this, &fHandler);
    VXOAPIStart();
    // The hot-plug thread posts in real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fArrived.size() < fMachine.boxes.size() && std::chrono::steady_clock::now() < end) {
      EventRecord e;
      WaitNextEvent(everyEvent, &e, 0, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (uint32_t uid : fArrived) model->UnitAdded(fConnection, uid);
    Wait(0.5);
  }
  ~Console() {
    KDXRemoveMixerWindowServices();
    delete fMixerWindow;
    model->ClearMixerConfig();
    std::vector<KDXVXOBackingData*> units;
    for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i) units.push_back(model->GetUnit(i));
    delete model;
    for (KDXVXOBackingData* u : units) delete u;
    VXOSetConsoleWindowServices(nullptr);
    VXOSetMonitorControllerServices(nullptr);
    if (fConnection != nullptr) VXOCloseConnection(fConnection);
    VXOAPITerminate();
    if (fHandler != nullptr) RemoveEventHandler(fHandler);
    FlushEvents(everyEvent, 0);
    vxo::iokit::UseBus(nullptr);
    QVSetFactoryLookup(nullptr);
    fGroups.clear();
    delete fApp;
    if (!fHome.empty()) std::filesystem::remove_all(fHome);
  }
  bool AllArrived() const { return model->GetNumberOfUnits() == fMachine.boxes.size(); }

  // Timers fire inside the main event loop's waits.
  static void Wait(double seconds) {
    const uint64_t end = vxo::clock::Now() + uint64_t(seconds * vxo::clock::kNanosPerSecond);
    EventRecord e;
    while (vxo::clock::Now() < end)
      WaitNextEvent(everyEvent, &e, UInt32((end - vxo::clock::Now()) / vxo::clock::kNanosPerTick) + 1, nullptr);
  }

  VXOSystemModel* model = nullptr;

 private:
  static OSStatus AddedEvent(EventHandlerCallRef, EventRef event, void* self) {
    uint32_t uid = 0;
    GetEventParameter(event, kVXOEventParamUniqueID, kVXOEventParamUniqueID, nullptr, sizeof uid, nullptr, &uid);
    static_cast<Console*>(self)->fArrived.push_back(uid);
    return noErr;
  }

  std::string fHome;
  KDXApplication* fApp = nullptr;
  KDXMixerPaneWindow* fMixerWindow = nullptr;
  std::vector<std::unique_ptr<VXOPlugInTypeGroup>> fGroups;
  vxo::sim::SimMachine fMachine;
  VXOConnection* fConnection = nullptr;
  EventHandlerRef fHandler = nullptr;
  std::vector<uint32_t> fArrived;
};

std::vector<uint8_t> Written(QVMemoryStream& s) {
  auto* b = static_cast<uint8_t*>(s.GetBuffer(false));
  return std::vector<uint8_t>(b, b + s.GetStreamLength());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteStream(VXOSystemModel* model, bool dspLayout, std::vector<uint8_t>* bytes) {
  QVMemoryStream memory(4096);
  if (!model->WriteModelToStream(memory, false, dspLayout)) return false;
  *bytes = Written(memory);
  return true;
}

long TypeCode(VXOPlugInEnvironment* env, OSType sig) {
  for (int32_t i = 0; i < env->QueryNumberOfPlugInTypes(); i++)
    if (env->QueryNthPlugInType(i)->QueryPlugInTypeSignature() == sig) return i;
  return -1;
}

// The mixer element of a text archive ("<o k='mMixerModel' ..." to its
// close), empty when there is none.
std::string MixerElement(const std::string& text) {
  const size_t start = text.find("<o k='mMixerModel'");
  if (start == std::string::npos) return "";
  int depth = 0;
  for (size_t at = start; at < text.size();) {
    const size_t open = text.find("<o ", at), close = text.find("</o>", at);
    if (close == std::string::npos) return "";
    if (open != std::string::npos && open < close) {
      depth++;
      at = open + 3;
    } else {
      depth--;
      at = close + 4;
      if (depth == 0) return text.substr(start, at - start);
    }
  }
  return "";
}

size_t Count(const std::vector<uint8_t>& bytes, const std::string& what) {
  const std::string s(bytes.begin(), bytes.end());
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

int MakeConsoleState(const std::string& out) {
  Console console("TRV-8:1:card=1");
  VXOSystemModel* model = console.model;
  if (!console.AllArrived()) return 2;
  KDXVXOBackingData* unit = model->GetUnit(0);
  model->ClearMixerConfig();
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* alpha = mixer->NewBus(KDXString("Alpha"), kVXOPathStereo, 0, -1);
  VXOMixerBus* beta = mixer->NewBus(KDXString("Beta"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* stereo = mixer->NewHardwareStrip(VXOChannelRef(unit, 1, 0, 2), alpha);
  VXOAbstractChannelStrip* mono = mixer->NewHardwareStrip(VXOChannelRef(unit, 1, 2, 1), beta);
  mixer->NewHardwareStrip(VXOChannelRef(alpha, 0, 0), beta);
  mixer->UpdateModelMapping();
  stereo->SetFaderGain(0.5);
  stereo->SetMute(0.0);
  mono->SetFaderGain(0.25);
  mono->SetMute(0.0);
  // Inserts of every kind: a macro, a send to Beta, an I/O insert and a
  // plug-in the card runs, away from its defaults.
  stereo->SetNthInsertToPluginTypeIndex(0, -2);
  stereo->QueryPluginRefForNthInsert(0)->SetDescription(KDXString("Crush"));
  stereo->SetNthInsertToSendToBus(1, 1);
  if (auto* send = static_cast<VXOSendRef*>(stereo->QueryPluginRefForNthInsert(1)))
    if (send->QueryRefType() == VXOPlugInRef::kSendRef) send->QuerySendStrip()->SetFaderGain(0.75);
  stereo->SetNthInsertToPluginTypeIndex(2, -4);
  const long delay = TypeCode(model->QueryPlugInEnvironment(), 'DlyS');
  if (delay < 0) return 3;
  stereo->SetNthInsertToPluginTypeIndex(3, delay);
  if (VXOPlugInNode* node = stereo->QueryPluginNodeForNthInsert(3)) node->QueryPlugin()->SetParameter(0, 17.0);
  mixer->UpdateModelMapping();
  Console::Wait(0.5);
  std::vector<uint8_t> bytes;
  if (!WriteStream(model, false, &bytes) || !WriteFile(out, bytes)) return 4;
  return 0;
}

int PrintMixer(const std::string& file, const std::string& out, bool snapshot) {
  Console console("TRV-8:1:card=1");
  VXOSystemModel* model = console.model;
  if (!console.AllArrived()) return 2;
  std::vector<uint8_t> bytes = ReadFile(file);
  if (snapshot) {
    std::vector<UInt32> block(bytes.size() / 4);
    for (size_t i = 0; i < block.size(); i++)
      block[i] = UInt32(bytes[4 * i]) | UInt32(bytes[4 * i + 1]) << 8 | UInt32(bytes[4 * i + 2]) << 16 |
                 UInt32(bytes[4 * i + 3]) << 24;
    std::vector<uint8_t> stream;
    if (VXOExpandBoxSnapshot(block.data(), block.size(), &stream) != kVXOSnapshotOK) return 3;
    bytes = stream;
  }
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  // As a box's snapshot is applied, or a state file read.
  if (!model->ReadModelFromStream(in, !snapshot)) return 4;
  Console::Wait(0.5);
  std::vector<uint8_t> again;
  if (!WriteStream(model, false, &again)) return 5;
  const std::string mixer = MixerElement(std::string(again.begin(), again.end()));
  if (mixer.empty()) return 6;
  // The element may hold binary members (a macro's graph): bytes, not text.
  std::string report = mixer + "\n";
  report += "archived proxies " + std::to_string(Count(bytes, "VXOMixerProxy")) + "\n";
  VXOAbstractMixer* m = model->QueryMixerModel();
  VXOPlugInProcessingHost* card = model->GetUnit(0)->QueryUbergraphHost();
  for (long i = 0; i < m->QueryNumBusses(); i++) {
    VXOMixerProxy* proxy = m->QueryNthBus(i)->QueryProxyForHost(card);
    report += "bus " + std::to_string(i) + " card proxy " +
              (proxy == nullptr ? "none" : proxy->QueryMixerPlugin() != nullptr ? "placed" : "unplaced") + "\n";
  }
  if (!WriteFile(out, std::vector<uint8_t>(report.begin(), report.end()))) return 7;
  return 0;
}

// Whether a fresh model without boxes takes bytes (the fuzz target's form
// byte first) as the fuzz target hands them to it.
bool Accepted(const std::vector<uint8_t>& bytes) {
  Console console(nullptr, false);
  std::vector<uint8_t> stream(bytes.begin() + 1, bytes.end());
  QVMemoryStream in(stream.data(), long(stream.size()));
  return console.model->ReadModelFromStream(in, bytes[0] != 0);
}

// The seeds are written as the fuzz target meets them: no plug-in types, no
// mixer window.
int MakeSeeds(const std::string& dir) {
  // The first byte picks the fuzz target's read: 0 a box snapshot's, 1 a file's.
  auto seed = [&](const char* name, uint8_t form, std::vector<uint8_t> bytes, bool accepted) {
    bytes.insert(bytes.begin(), form);
    if (Accepted(bytes) != accepted) {
      std::fprintf(stderr, "vxostategen: the seed %s was %s\n", name, accepted ? "refused" : "taken");
      return false;
    }
    return WriteFile(dir + "/" + name, bytes);
  };
  std::vector<uint8_t> none, file, snapshot;
  {
    Console console(nullptr, false);
    if (!WriteStream(console.model, true, &none)) return 3;
  }
  {
    Console console("TRV-8:1,TRV-8:2", false);
    if (!console.AllArrived()) return 2;
    // The units alone: the mixer seeds are the mixer's.
    console.model->ClearMixerConfig();
    if (!WriteStream(console.model, false, &file) || !WriteStream(console.model, true, &snapshot)) return 3;
  }
  if (!seed("no-units-dsp", 0, none, true)) return 4;
  if (!seed("two-units-file", 1, file, true) || !seed("two-units-snapshot", 0, snapshot, true)) return 4;
  // The stream cut inside the first unit's record.
  file.resize(std::min<size_t>(file.size(), 2999));
  if (!seed("cut-record", 1, file, false)) return 4;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "console" && argc == 3) return MakeConsoleState(argv[2]);
  if (mode == "mixer" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "snapshot")))
    return PrintMixer(argv[2], argv[3], argc == 5);
  if (mode == "seeds" && argc == 3) return MakeSeeds(argv[2]);
  std::fprintf(stderr, "usage: vxostategen console OUT | mixer FILE OUT [snapshot] | seeds DIR\n");
  return 1;
}
