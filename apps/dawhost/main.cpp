// vxo-daw: a small DAW for tests and scripts. It finds plug-in bundles
// where a DAW looks for them ($HOME/.vst3, $HOME/.lv2) and loads them
// through JUCE's plug-in hosting.
//   vxo-daw describe
//   vxo-daw process vst3|lv2 mono|stereo IN.f32 OUT.f32   (interleaved float32)
//   vxo-daw save SESSION vst3|lv2 mono|stereo [--hold]
//   vxo-daw open SESSION [--save SESSION2] [--hold]
// With --hold the instance stays until SIGTERM or SIGINT; SIGUSR1 saves it
// again (to the save path) meanwhile. Exit status: 0, 1 usage, 2 failure,
// 3 the plug-in left the floating-point environment changed.
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <signal.h>

#include <cfenv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "DAWSession.h"

namespace {

struct Host {
  juce::AudioPluginFormatManager formats;
  Host() {
    formats.addFormat(new juce::VST3PluginFormat());
    formats.addFormat(new juce::LV2PluginFormat());
  }

  static juce::File Home() { return juce::File(juce::SystemStats::getEnvironmentVariable("HOME", "/nonexistent")); }

  static juce::String FolderOf(juce::AudioPluginFormat& f) {
    return f.getName() == "VST3" ? Home().getChildFile(".vst3").getFullPathName()
                                 : Home().getChildFile(".lv2").getFullPathName();
  }

  // The bundles' binaries stay mapped once loaded, as in a DAW: what
  // their static objects hold stays reachable, and a bundle loaded again
  // is initialised once.
  static void KeepLoaded(const juce::File& folder) {
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*.so", juce::File::findFiles))
      dlopen(entry.getFile().getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  }

  std::vector<juce::PluginDescription> Scan() {
    std::vector<juce::PluginDescription> found;
    for (auto* f : formats.getFormats()) KeepLoaded(juce::File(FolderOf(*f)));
    for (auto* f : formats.getFormats()) {
      const juce::StringArray ids = f->searchPathsForPlugins(juce::FileSearchPath(FolderOf(*f)), true, false);
      for (const auto& id : ids) {
        juce::OwnedArray<juce::PluginDescription> descs;
        f->findAllTypesForFile(descs, id);
        for (auto* d : descs) found.push_back(*d);
      }
    }
    return found;
  }

  bool Find(const juce::String& format, const juce::String& identifier, juce::PluginDescription* out) {
    for (const auto& d : Scan())
      if (d.pluginFormatName.equalsIgnoreCase(format) && (identifier.isEmpty() || d.fileOrIdentifier == identifier)) {
        *out = d;
        return true;
      }
    return false;
  }

  std::unique_ptr<juce::AudioPluginInstance> Load(const juce::PluginDescription& d, const std::string& layout,
                                                  juce::String* error) {
    auto instance = formats.createPluginInstance(d, 48000, 512, *error);
    if (instance == nullptr) return nullptr;
    if (!layout.empty()) {
      const auto set = layout == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
      juce::AudioProcessor::BusesLayout l;
      l.inputBuses.add(set);
      l.outputBuses.add(set);
      if (!instance->setBusesLayout(l)) {
        *error = "the plug-in does not take the " + juce::String(layout) + " layout";
        return nullptr;
      }
    }
    return instance;
  }
};

juce::String Quoted(const juce::String& s) { return "\"" + s + "\""; }

int Describe(Host& host) {
  for (const auto& d : host.Scan()) {
    std::cout << "plugin " << d.pluginFormatName << " " << Quoted(d.name) << " manufacturer "
              << Quoted(d.manufacturerName) << " identifier " << d.fileOrIdentifier << " ins " << d.numInputChannels
              << " outs " << d.numOutputChannels << "\n";
    juce::String error;
    auto instance = host.Load(d, "", &error);
    if (instance == nullptr) {
      std::cout << "error " << error << "\n";
      continue;
    }
    std::cout << "layouts";
    for (const char* name : {"mono", "stereo"}) {
      const auto set = std::strcmp(name, "mono") == 0 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
      juce::AudioProcessor::BusesLayout l;
      l.inputBuses.add(set);
      l.outputBuses.add(set);
      if (instance->checkBusesLayoutSupported(l)) std::cout << " " << name;
    }
    std::cout << "\n";
    if (auto* bypass = instance->getBypassParameter()) std::cout << "bypass " << Quoted(bypass->getName(64)) << "\n";
    int index = 0;
    for (auto* p : instance->getParameters()) {
      juce::String id;
      if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p)) id = hosted->getParameterID();
      std::cout << "param " << index++ << " id " << Quoted(id) << " name " << Quoted(p->getName(64)) << " steps "
                << p->getNumSteps() << " discrete " << (p->isDiscrete() ? 1 : 0) << " text "
                << Quoted(p->getText(p->getValue(), 64));
      const int steps = p->getNumSteps();
      if (p->isDiscrete() && steps >= 2 && steps <= 64) {
        std::cout << " texts";
        for (int i = 0; i < steps; ++i) std::cout << " " << Quoted(p->getText(float(i) / float(steps - 1), 64));
      }
      std::cout << "\n";
    }
  }
  return 0;
}

bool SameEnv(const std::fenv_t& a, const std::fenv_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int Process(Host& host, const std::string& format, const std::string& layout, const char* in, const char* out) {
  juce::PluginDescription d;
  if (!host.Find(format, {}, &d)) {
    std::cerr << "vxo-daw: no " << format << " plug-in found\n";
    return 2;
  }
  juce::String error;
  auto instance = host.Load(d, layout, &error);
  if (instance == nullptr) {
    std::cerr << "vxo-daw: " << error << "\n";
    return 2;
  }
  const int channels = layout == "mono" ? 1 : 2, block = 256;
  std::ifstream input(in, std::ios::binary);
  std::ofstream output(out, std::ios::binary | std::ios::trunc);
  if (!input || !output) {
    std::cerr << "vxo-daw: cannot open the audio files\n";
    return 2;
  }
  instance->prepareToPlay(48000, block);
  juce::AudioBuffer<float> buffer(channels, block);
  juce::MidiBuffer midi;
  std::vector<float> frames(size_t(channels * block));
  bool envChanged = false;
  for (;;) {
    input.read(reinterpret_cast<char*>(frames.data()), std::streamsize(frames.size() * sizeof(float)));
    const int n = int(input.gcount() / std::streamsize(sizeof(float) * size_t(channels)));
    if (n <= 0) break;
    buffer.setSize(channels, n, false, false, true);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) buffer.getWritePointer(c)[i] = frames[size_t(i * channels + c)];
    std::fenv_t before, after;
    std::fegetenv(&before);
    instance->processBlock(buffer, midi);
    std::fegetenv(&after);
    if (!SameEnv(before, after)) {
      if (!envChanged) {
        const auto* a = reinterpret_cast<const unsigned char*>(&before);
        const auto* b = reinterpret_cast<const unsigned char*>(&after);
        for (size_t i = 0; i < sizeof before; ++i)
          if (a[i] != b[i]) std::cerr << "vxo-daw: environment byte " << i << ": " << int(a[i]) << " -> " << int(b[i]) << "\n";
      }
      envChanged = true;
    }
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) frames[size_t(i * channels + c)] = buffer.getReadPointer(c)[i];
    output.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(size_t(n * channels) * sizeof(float)));
  }
  instance->releaseResources();
  if (envChanged) {
    std::cerr << "vxo-daw: the plug-in changed the floating-point environment\n";
    return 3;
  }
  std::cout << "processed, floating-point environment unchanged\n";
  return output ? 0 : 2;
}

bool Save(juce::AudioPluginInstance& instance, const vxo::daw::Session& base, const std::string& path) {
  vxo::daw::Session s = base;
  juce::MemoryBlock state;
  instance.getStateInformation(state);
  const auto* bytes = static_cast<const uint8_t*>(state.getData());
  s.state.assign(bytes, bytes + state.getSize());
  if (!vxo::daw::SaveSessionFile(path, s)) {
    std::cerr << "vxo-daw: cannot write " << path << "\n";
    return false;
  }
  std::cout << "saved " << path << " (" << s.state.size() << " bytes of state)" << std::endl;
  return true;
}

// Waits for the signals on a thread of its own and hands them to the
// message thread.
void Hold(juce::AudioPluginInstance& instance, const vxo::daw::Session& base, const std::string& savePath) {
  std::cout << "holding" << std::endl;
  std::thread waiter([&] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGUSR1) {
        juce::MessageManager::callAsync([&] {
          if (!savePath.empty()) Save(instance, base, savePath);
        });
        continue;
      }
      juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
      return;
    }
  });
  juce::MessageManager::getInstance()->runDispatchLoop();
  waiter.join();
}

int Usage() {
  std::cerr << "usage: vxo-daw describe | process vst3|lv2 mono|stereo IN OUT | save SESSION vst3|lv2 "
               "mono|stereo [--hold] | open SESSION [--save SESSION2] [--hold]\n";
  return 1;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Host host;
  if (command == "describe") return Describe(host);
  auto layoutOK = [](const std::string& l) { return l == "mono" || l == "stereo"; };
  if (command == "process") {
    if (argc != 6 || !layoutOK(argv[3])) return Usage();
    return Process(host, argv[2], argv[3], argv[4], argv[5]);
  }
  vxo::daw::Session session;
  std::string savePath;
  bool hold = false;
  int next;
  if (command == "save") {
    if (argc < 5 || !layoutOK(argv[4])) return Usage();
    savePath = argv[2];
    session.format = argv[3];
    session.layout = argv[4];
    next = 5;
  } else if (command == "open") {
    if (argc < 3) return Usage();
    std::string error;
    if (!vxo::daw::LoadSessionFile(argv[2], &session, &error)) {
      std::cerr << "vxo-daw: " << error << "\n";
      return 2;
    }
    next = 3;
  } else {
    return Usage();
  }
  for (int i = next; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hold") == 0) hold = true;
    else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) savePath = argv[++i];
    else return Usage();
  }
  juce::PluginDescription d;
  if (!host.Find(session.format, command == "open" ? juce::String(session.identifier) : juce::String(), &d)) {
    std::cerr << "vxo-daw: no " << session.format << " plug-in " << session.identifier << " found\n";
    return 2;
  }
  if (command == "save") session.identifier = d.fileOrIdentifier.toStdString();
  juce::String error;
  auto instance = host.Load(d, session.layout, &error);
  if (instance == nullptr) {
    std::cerr << "vxo-daw: " << error << "\n";
    return 2;
  }
  // A DAW prepares the instance before it restores or stores its state.
  instance->prepareToPlay(48000, 256);
  if (command == "open") {
    instance->setStateInformation(session.state.data(), int(session.state.size()));
    std::cout << "opened " << argv[2] << " (" << session.state.size() << " bytes of state)" << std::endl;
  }
  int status = 0;
  if (!savePath.empty() && !Save(*instance, session, savePath)) status = 2;
  if (hold) Hold(*instance, session, savePath);
  instance->releaseResources();
  instance.reset();
  return status;
}

}  // namespace

// The LV2 hosting's bundled world library keeps its plug-in classes when
// a bundle is loaded again; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:lilv_\n"; }

int main(int argc, char** argv) {
  // Every thread made from here on keeps these blocked; the holder waits for them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Without a display named, the toolkit would try display :0.0, which may
  // well be somebody else's; this host shows no window.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') setenv("DISPLAY", "unix:/nonexistent/vxo-daw", 1);
  int status;
  {
    juce::ScopedJuceInitialiser_GUI juce;
    status = Run(argc, argv);
  }
  return status;
}
