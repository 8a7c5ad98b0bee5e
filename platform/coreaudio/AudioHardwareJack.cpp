#include "platform/coreaudio/AudioHardwareJack.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <syslog.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"
#include "platform/coreaudio/AudioHardware.h"

// JACK's client library opens its metadata database (Berkeley DB) at each
// client open and loses it when the machine's shared database cannot be
// joined (a server that died holding it): the library's leak, not ours.
// Weak, so that a program with suppressions of its own keeps them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdb-5.3.so\n"; }
#endif
#endif

namespace vxo::coreaudio {
namespace {

constexpr uint64_t kRetryNanos = 5 * clock::kNanosPerSecond;
constexpr size_t kRingFrames = 16384;

void Log(const std::string& text) { SystemLogWrite(LOG_NOTICE, text.c_str()); }
// The library's own messages: a look that finds no server is expected
// every few seconds, so they go to the log's debug level, not to stderr.
void QuietJackMessage(const char* text) { SystemLogWrite(LOG_DEBUG, text != nullptr ? text : ""); }

// One device published as a JACK client.
struct Bridged {
  AudioDeviceID device = 0;
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> capture, playback;
  jack_ringbuffer_t* in = nullptr;   // box input, interleaved: HAL thread -> JACK thread
  jack_ringbuffer_t* out = nullptr;  // to the box, interleaved: JACK thread -> HAL thread
  std::vector<float> scratch;        // the JACK thread's
  std::vector<float> halScratch;     // the HAL thread's
  std::atomic<bool> shutDown{false};
  bool procAdded = false;

  static int Process(jack_nframes_t frames, void* arg) {
    auto* b = static_cast<Bridged*>(arg);
    const size_t inputs = b->capture.size(), outputs = b->playback.size();
    // Capture: what the HAL client has taken from the box, or silence.
    if (inputs > 0) {
      const size_t bytes = size_t(frames) * inputs * sizeof(float);
      b->scratch.resize(size_t(frames) * std::max(inputs, outputs));
      const bool have = jack_ringbuffer_read_space(b->in) >= bytes;
      if (have) jack_ringbuffer_read(b->in, reinterpret_cast<char*>(b->scratch.data()), bytes);
      for (size_t c = 0; c < inputs; c++) {
        auto* port = static_cast<float*>(jack_port_get_buffer(b->capture[c], frames));
        for (jack_nframes_t f = 0; f < frames; f++) port[f] = have ? b->scratch[f * inputs + c] : 0.0f;
      }
    }
    if (outputs > 0) {
      const size_t bytes = size_t(frames) * outputs * sizeof(float);
      b->scratch.resize(size_t(frames) * std::max(inputs, outputs));
      for (size_t c = 0; c < outputs; c++) {
        const auto* port = static_cast<const float*>(jack_port_get_buffer(b->playback[c], frames));
        for (jack_nframes_t f = 0; f < frames; f++) b->scratch[f * outputs + c] = port[f];
      }
      if (jack_ringbuffer_write_space(b->out) >= bytes) {
        jack_ringbuffer_write(b->out, reinterpret_cast<const char*>(b->scratch.data()), bytes);
      }
    }
    return 0;
  }

  static void Shutdown(void* arg) { static_cast<Bridged*>(arg)->shutDown = true; }

  // The HAL client's I/O procedure: the cycle's input into the ring, the
  // ring's output into the cycle.
  static OSStatus IOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                         AudioBufferList* output, const AudioTimeStamp*, void* data) {
    auto* b = static_cast<Bridged*>(data);
    const size_t inputs = b->capture.size(), outputs = b->playback.size();
    if (input != nullptr && inputs > 0 && input->mNumberBuffers >= inputs) {
      const size_t frames = input->mBuffers[0].mDataByteSize / sizeof(float);
      b->halScratch.resize(frames * std::max(inputs, outputs));
      for (size_t c = 0; c < inputs; c++) {
        const auto* s = static_cast<const float*>(input->mBuffers[c].mData);
        for (size_t f = 0; f < frames; f++) b->halScratch[f * inputs + c] = s[f];
      }
      const size_t bytes = frames * inputs * sizeof(float);
      if (jack_ringbuffer_write_space(b->in) >= bytes) {
        jack_ringbuffer_write(b->in, reinterpret_cast<const char*>(b->halScratch.data()), bytes);
      }
    }
    if (output != nullptr && outputs > 0 && output->mNumberBuffers >= outputs) {
      const size_t frames = output->mBuffers[0].mDataByteSize / sizeof(float);
      const size_t bytes = frames * outputs * sizeof(float);
      b->halScratch.resize(frames * std::max(inputs, outputs));
      const bool have = jack_ringbuffer_read_space(b->out) >= bytes;
      if (have) jack_ringbuffer_read(b->out, reinterpret_cast<char*>(b->halScratch.data()), bytes);
      for (size_t c = 0; c < outputs; c++) {
        auto* s = static_cast<float*>(output->mBuffers[c].mData);
        for (size_t f = 0; f < frames; f++) s[f] = have ? b->halScratch[f * outputs + c] : 0.0f;
      }
    }
    return 0;
  }
};

std::string DeviceName(AudioDeviceID device) {
  char name[256] = {};
  UInt32 size = sizeof name;
  if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceName, &size, name) != 0) return {};
  return name;
}

UInt32 Channels(AudioDeviceID device, bool input) {
  UInt32 size = 0;
  if (AudioDeviceGetPropertyInfo(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, nullptr) != 0) {
    return 0;
  }
  std::vector<UInt8> bytes(size);
  auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
  if (size < sizeof(UInt32) ||
      AudioDeviceGetProperty(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, list) != 0) {
    return 0;
  }
  UInt32 channels = 0;
  for (UInt32 b = 0; b < list->mNumberBuffers && AudioBufferListSize(b + 1) <= size; b++) {
    channels += list->mBuffers[b].mNumberChannels;
  }
  return channels;
}

std::string ChannelName(AudioDeviceID device, bool input, UInt32 channel) {
  CFStringRef name = nullptr;
  UInt32 size = sizeof name;
  if (AudioDeviceGetProperty(device, channel, input, kAudioDevicePropertyChannelNameCFString, &size, &name) != 0 ||
      name == nullptr) {
    return "Channel " + std::to_string(channel);
  }
  std::string text = cf::UTF8Of(name);
  CFRelease(name);
  std::replace(text.begin(), text.end(), ':', ' ');  // a colon separates client and port
  return text;
}

class JackBridge {
 public:
  void Start() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fThread.joinable()) return;
    fQuit = false;
    fThread = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (!fThread.joinable()) return;
      fQuit = true;
    }
    fWake.notify_all();
    fThread.join();
    for (auto& [device, b] : fBridged) Close(*b);
    fBridged.clear();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(fMutex);
    while (!fQuit) {
      lock.unlock();
      Look();
      lock.lock();
      const uint64_t until = clock::Now() + kRetryNanos;
      clock::WaitUntil(fWake, lock, until, [&] { return fQuit; });
    }
  }

  // Devices come and go; a server that has gone closes its clients.
  void Look() {
    UInt32 size = 0;
    std::vector<AudioDeviceID> devices;
    if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) == 0 && size > 0) {
      devices.resize(size / sizeof(AudioDeviceID));
      AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    }
    const std::set<AudioDeviceID> present(devices.begin(), devices.end());
    for (auto it = fBridged.begin(); it != fBridged.end();) {
      if (present.count(it->first) == 0 || it->second->shutDown) {
        Close(*it->second);
        it = fBridged.erase(it);
      } else {
        ++it;
      }
    }
    for (AudioDeviceID device : devices) {
      if (fBridged.count(device) != 0) continue;
      if (!Open(device)) break;  // no server: again at the next look
    }
  }

  // False when no server answers.
  bool Open(AudioDeviceID device) {
    const std::string name = DeviceName(device);
    if (name.empty()) return true;
    static const bool quiet = [] {
      jack_set_error_function(QuietJackMessage);
      jack_set_info_function(QuietJackMessage);
      return true;
    }();
    (void)quiet;
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackOptions(JackNoStartServer | JackUseExactName), &status);
    if (client == nullptr) return (status & JackServerFailed) == 0 && (status & JackServerError) == 0;
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate);
    const jack_nframes_t serverRate = jack_get_sample_rate(client);
    if (rate != Float64(serverRate)) {
      if (fRateLogged.insert(device).second) {
        char line[400];
        std::snprintf(line, sizeof line, "JACK: \"%s\" runs at %.0f Hz, the JACK server at %u Hz: not published",
                      name.c_str(), rate, unsigned(serverRate));
        Log(line);
      }
      jack_client_close(client);
      return true;
    }
    auto b = std::make_unique<Bridged>();
    b->device = device;
    b->client = client;
    const UInt32 inputs = Channels(device, true), outputs = Channels(device, false);
    for (UInt32 c = 1; c <= inputs; c++) {
      const std::string port = "capture " + ChannelName(device, true, c);
      if (jack_port_t* p = jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)) {
        b->capture.push_back(p);
      }
    }
    for (UInt32 c = 1; c <= outputs; c++) {
      const std::string port = "playback " + ChannelName(device, false, c);
      if (jack_port_t* p = jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) {
        b->playback.push_back(p);
      }
    }
    b->in = jack_ringbuffer_create(kRingFrames * std::max<size_t>(1, b->capture.size()) * sizeof(float));
    b->out = jack_ringbuffer_create(kRingFrames * std::max<size_t>(1, b->playback.size()) * sizeof(float));
    b->scratch.reserve(8192 * std::max(b->capture.size(), b->playback.size()));
    b->halScratch.reserve(8192 * std::max(b->capture.size(), b->playback.size()));
    jack_set_process_callback(client, Bridged::Process, b.get());
    jack_on_shutdown(client, Bridged::Shutdown, b.get());
    if (AudioDeviceAddIOProc(device, Bridged::IOProc, b.get()) == 0) {
      b->procAdded = true;
      AudioDeviceStart(device, Bridged::IOProc);
    }
    if (jack_activate(client) != 0) {
      Close(*b);
      return true;
    }
    Log("JACK: published \"" + name + "\"");
    fBridged[device] = std::move(b);
    return true;
  }

  static void Close(Bridged& b) {
    if (b.procAdded) {
      AudioDeviceStop(b.device, Bridged::IOProc);
      AudioDeviceRemoveIOProc(b.device, Bridged::IOProc);
      b.procAdded = false;
    }
    if (b.client != nullptr) {
      if (!b.shutDown) jack_deactivate(b.client);
      jack_client_close(b.client);
      b.client = nullptr;
    }
    if (b.in != nullptr) jack_ringbuffer_free(b.in);
    if (b.out != nullptr) jack_ringbuffer_free(b.out);
    b.in = b.out = nullptr;
  }

  std::mutex fMutex;
  std::condition_variable_any fWake;
  bool fQuit = false;
  std::thread fThread;
  std::map<AudioDeviceID, std::unique_ptr<Bridged>> fBridged;  // the bridge thread's (and Stop's after it)
  std::set<AudioDeviceID> fRateLogged;
};

JackBridge& Bridge() {
  static JackBridge bridge;
  return bridge;
}

}  // namespace

void StartJackBridge() { Bridge().Start(); }
void StopJackBridge() { Bridge().Stop(); }

}  // namespace vxo::coreaudio
