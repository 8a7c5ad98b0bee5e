// vxo-daw: a small DAW for tests and scripts. It finds VXODeskTether's
// bundles where a DAW looks for them ($HOME/.vst3, $HOME/.lv2; the
// machine's LV2 folders too) by the plug-in's own identifiers, whatever
// else is installed, and loads them through JUCE's plug-in hosting.
//   vxo-daw describe
//   vxo-daw process vst3|lv2 mono|stereo IN.f32 OUT.f32   (interleaved float32)
//   vxo-daw save SESSION vst3|lv2 mono|stereo [--hold]
//   vxo-daw open SESSION [--save SESSION2] [--hold]
//   vxo-daw show vst3|lv2 [mono|stereo]
// show opens the plug-in's editor in a window at the screen's top left
// ("editor W H" once it is up) and takes commands on standard input, one
// a line, each answered by one line:
//   set NAME VALUE   the parameter (its name or id) to the normalized
//                    VALUE, as automation: from a thread of its own, with
//                    a block processed after it ("set NAME TEXT")
//   close, open      closes the editor ("closed"), opens it again
//   quit             (also the end of the input, SIGTERM or SIGINT)
// With --hold the instance stays until SIGTERM or SIGINT; SIGUSR1 saves it
// again (to the save path) meanwhile. Exit status: 0, 1 usage, 2 failure,
// 3 the plug-in left the floating-point environment changed.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cfenv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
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

  // The plug-ins of one format ("vst3", "lv2"; any case) where a DAW finds
  // them. The LV2 hosting lists the machine's bundles too, whatever they are.
  std::vector<juce::PluginDescription> Scan(const juce::String& format) {
    std::vector<juce::PluginDescription> found;
    for (auto* f : formats.getFormats()) KeepLoaded(juce::File(FolderOf(*f)));
    for (auto* f : formats.getFormats()) {
      if (!f->getName().equalsIgnoreCase(format)) continue;
      const juce::StringArray ids = f->searchPathsForPlugins(juce::FileSearchPath(FolderOf(*f)), true, false);
      for (const auto& id : ids) {
        juce::OwnedArray<juce::PluginDescription> descs;
        f->findAllTypesForFile(descs, id);
        for (auto* d : descs)
          if (d->pluginFormatName.equalsIgnoreCase(format)) found.push_back(*d);
      }
    }
    return found;
  }

  // The wrapper's four-character codes as the word it makes of them.
  static uint32_t CodeWord(const char* code) {
    uint32_t word = 0;
    for (int i = 0; i < 4 && code[i] != '\0'; ++i) word = (word << 8) | uint8_t(code[i]);
    return word;
  }
  // The VST3 class of VXODeskTether's effect, as the hosting identifies a
  // class: the hash of its four words (the wrapper's two fixed words, then
  // the manufacturer's and the plug-in's codes).
  static int DeskTetherVst3Class() {
    uint32_t hash = 0;
    for (uint32_t word : {0xABCDEF01u, 0x9182FAEBu, CodeWord(VXO_DESKTETHER_MANUFACTURER_CODE),
                          CodeWord(VXO_DESKTETHER_PLUGIN_CODE)})
      hash = hash * 31 + word;
    return int(hash);
  }

  // VXODeskTether in the format, found by its own identifier (LV2 URI,
  // VST3 class) among whatever else is installed; empty, or what is
  // missing.
  std::string Find(const juce::String& format, juce::PluginDescription* out) {
    const bool lv2 = format.equalsIgnoreCase("lv2");
    if (!lv2 && !format.equalsIgnoreCase("vst3")) return "unknown plug-in format " + format.toStdString();
    for (const auto& d : Scan(format))
      if (lv2 ? d.fileOrIdentifier == VXO_DESKTETHER_LV2URI : d.uniqueId == DeskTetherVst3Class()) {
        *out = d;
        return {};
      }
    const juce::String folder = lv2 ? Home().getChildFile(".lv2").getFullPathName()
                                    : Home().getChildFile(".vst3").getFullPathName();
    return lv2 ? "VXODeskTether (LV2 " + std::string(VXO_DESKTETHER_LV2URI) + ") is not installed in " +
                     folder.toStdString()
               : "VXODeskTether (VST3, codes " + std::string(VXO_DESKTETHER_MANUFACTURER_CODE) + " " +
                     VXO_DESKTETHER_PLUGIN_CODE + ") is not installed in " + folder.toStdString();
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

// VXODeskTether in each format; a format it is missing in is said, and
// makes the status 2.
int Describe(Host& host) {
  int status = 0;
  for (const char* format : {"vst3", "lv2"}) {
    juce::PluginDescription d;
    const std::string missing = host.Find(format, &d);
    if (!missing.empty()) {
      std::cerr << "vxo-daw: " << missing << "\n";
      status = 2;
      continue;
    }
    std::cout << "plugin " << d.pluginFormatName << " " << Quoted(d.name) << " manufacturer "
              << Quoted(d.manufacturerName) << " identifier " << d.fileOrIdentifier << " ins " << d.numInputChannels
              << " outs " << d.numOutputChannels << "\n";
    std::cout << "version " << d.version << "\n";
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
  return status;
}

// VXODeskTether in the format and the layout; null, and said why, when it
// is not there or does not take the layout.
std::unique_ptr<juce::AudioPluginInstance> LoadDeskTether(Host& host, const std::string& format,
                                                          const std::string& layout, juce::PluginDescription* d) {
  const std::string missing = host.Find(format, d);
  if (!missing.empty()) {
    std::cerr << "vxo-daw: " << missing << "\n";
    return nullptr;
  }
  juce::String error;
  auto instance = host.Load(*d, layout, &error);
  if (instance == nullptr) std::cerr << "vxo-daw: " << error << "\n";
  return instance;
}

bool SameEnv(const std::fenv_t& a, const std::fenv_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int Process(Host& host, const std::string& format, const std::string& layout, const char* in, const char* out) {
  juce::PluginDescription d;
  auto instance = LoadDeskTether(host, format, layout, &d);
  if (instance == nullptr) return 2;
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

// The plug-in's editor in a window of its own, opened and closed on the
// message thread.
class EditorWindow {
 public:
  EditorWindow(juce::AudioPluginInstance& instance, const juce::String& title) : fInstance(instance), fTitle(title) {}
  ~EditorWindow() { Close(); }
  bool Open() {
    if (fWindow != nullptr) return true;
    fEditor.reset(fInstance.createEditor());
    if (fEditor == nullptr) return false;
    fWindow = std::make_unique<juce::DocumentWindow>(fTitle, juce::Colours::darkgrey, 0, true);
    fWindow->setUsingNativeTitleBar(true);
    fWindow->setContentNonOwned(fEditor.get(), true);
    fWindow->setTopLeftPosition(0, 0);
    fWindow->setVisible(true);
    // The LV2 hosting embeds the plug-in's window in a window of its own on
    // the desktop, which it leaves at 1 x 1 when the plug-in's window has
    // its size before it is embedded: it takes the editor's.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
      if (auto* embedding = dynamic_cast<juce::XEmbedComponent*>(desktop.getComponent(i)))
        embedding->setSize(fEditor->getWidth(), fEditor->getHeight());
    std::cout << "editor " << fEditor->getWidth() << " " << fEditor->getHeight() << std::endl;
    return true;
  }
  void Close() {
    if (fWindow == nullptr) return;
    fWindow->clearContentComponent();
    fWindow.reset();
    fEditor.reset();
  }

 private:
  juce::AudioPluginInstance& fInstance;
  juce::String fTitle;
  std::unique_ptr<juce::AudioProcessorEditor> fEditor;
  std::unique_ptr<juce::DocumentWindow> fWindow;
};

juce::AudioProcessorParameter* ParameterNamed(juce::AudioPluginInstance& instance, const juce::String& name) {
  for (auto* p : instance.getParameters()) {
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
    if (p->getName(64) == name || (hosted != nullptr && hosted->getParameterID() == name)) return p;
  }
  return nullptr;
}

// One command of show's input, on the input's thread (the automation of
// set comes from a thread other than the message thread, as in a DAW).
void ShowCommand(const std::string& line, juce::AudioPluginInstance& instance, EditorWindow& window,
                 juce::AudioBuffer<float>& block) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  // Runs f on the message thread and waits for it, unless the message
  // thread stops first.
  auto onMessageThread = [](std::function<void()> f) {
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync([f, done] {
      f();
      done->signal();
    });
    while (!done->wait(100))
      if (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) return false;
    return true;
  };
  if (command == "set") {
    std::string name;
    double value = -1;
    words >> name >> value;
    juce::AudioProcessorParameter* p = ParameterNamed(instance, name);
    if (p == nullptr || !words || value < 0 || value > 1) {
      std::cout << "error set NAME VALUE: a parameter's name or id and a value from 0 to 1" << std::endl;
      return;
    }
    p->setValue(float(value));
    juce::MidiBuffer midi;
    block.clear();
    instance.processBlock(block, midi);
    std::cout << "set " << name << " " << p->getText(p->getValue(), 64) << std::endl;
  } else if (command == "close") {
    if (onMessageThread([&] { window.Close(); })) std::cout << "closed" << std::endl;
  } else if (command == "open") {
    auto opened = std::make_shared<bool>(false);
    if (onMessageThread([&window, opened] { *opened = window.Open(); }) && !*opened)
      std::cout << "error the plug-in has no editor" << std::endl;
  } else {
    std::cout << "error unknown command " << command << std::endl;
  }
}

int Show(Host& host, const std::string& format, const std::string& layout) {
  juce::PluginDescription d;
  auto instance = LoadDeskTether(host, format, layout, &d);
  if (instance == nullptr) return 2;
  const int channels = layout == "mono" ? 1 : 2, frames = 256;
  instance->prepareToPlay(48000, frames);
  juce::AudioBuffer<float> block(channels, frames);
  int status = 0;
  {
    EditorWindow window(*instance, d.name);
    if (!window.Open()) {
      std::cerr << "vxo-daw: the plug-in has no editor\n";
      status = 2;
    } else {
      // One thread takes the commands and the signals that end the window
      // (blocked in every thread, so they wait for it here).
      sigset_t ending;
      sigemptyset(&ending);
      sigaddset(&ending, SIGTERM);
      sigaddset(&ending, SIGINT);
      const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
      int stop[2];
      if (signals < 0 || pipe(stop) != 0) return 2;
      std::thread input([&] {
        std::string pending;
        for (bool quit = false; !quit;) {
          pollfd fds[3] = {{0, POLLIN, 0}, {signals, POLLIN, 0}, {stop[0], POLLIN, 0}};
          if (poll(fds, 3, -1) < 0) continue;
          if (fds[1].revents != 0 || fds[2].revents != 0) break;
          char chunk[512];
          const ssize_t n = read(0, chunk, sizeof chunk);
          if (n <= 0) break;
          pending.append(chunk, size_t(n));
          for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "quit") quit = true;
            else if (!line.empty()) ShowCommand(line, *instance, window, block);
          }
        }
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
      });
      juce::MessageManager::getInstance()->runDispatchLoop();
      if (write(stop[1], "x", 1) != 1) std::cerr << "vxo-daw: cannot stop the input's thread\n";
      input.join();
      for (int fd : {signals, stop[0], stop[1]}) close(fd);
    }
  }
  instance->releaseResources();
  return status;
}

int Usage() {
  std::cerr << "usage: vxo-daw describe | process vst3|lv2 mono|stereo IN OUT | save SESSION vst3|lv2 "
               "mono|stereo [--hold] | open SESSION [--save SESSION2] [--hold] | show vst3|lv2 [mono|stereo]\n";
  return 1;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Host host;
  if (command == "describe") return Describe(host);
  auto layoutOK = [](const std::string& l) { return l == "mono" || l == "stereo"; };
  if (command == "show") {
    if (argc < 3 || argc > 4 || (argc == 4 && !layoutOK(argv[3]))) return Usage();
    return Show(host, argv[2], argc == 4 ? argv[3] : "stereo");
  }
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
  const std::string missing = host.Find(session.format, &d);
  if (!missing.empty()) {
    std::cerr << "vxo-daw: " << missing << "\n";
    return 2;
  }
  if (command == "open" && session.identifier != d.fileOrIdentifier.toStdString()) {
    std::cerr << "vxo-daw: the session's plug-in " << session.identifier << " is not VXODeskTether ("
              << d.fileOrIdentifier << ")\n";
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

// X errors are the requests' answers, not the end of the program: the
// toolkit's windows (the bundles' too) ask for what a server without a
// window manager may not have. As a DAW does, the host keeps them.
int LogXError(Display* display, XErrorEvent* event) {
  static int logged = 0;
  if (logged++ < 10) {
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::cerr << "vxo-daw: X error " << text << " (request " << int(event->request_code) << ")\n";
  }
  return 0;
}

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
  // well be somebody else's; only show opens a window.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') setenv("DISPLAY", "unix:/nonexistent/vxo-daw", 1);
  // Before any other X call: the bundles' toolkits talk to the server from
  // threads of their own.
  XInitThreads();
  XSetErrorHandler(LogXError);
  int status;
  {
    juce::ScopedJuceInitialiser_GUI juce;
    status = Run(argc, argv);
  }
  return status;
}
