#include "platform/coreaudio/AudioHardwareJack.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <syslog.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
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
// The bridge thread looks at the rings' counts this often (an episode of
// underruns or adjustments ends at a look that finds nothing new).
constexpr uint64_t kTickNanos = clock::kNanosPerSecond;
// What a loaded machine may keep a real-time thread waiting, beyond the
// two sides' buffers: each ring is filled this far before it is read.
constexpr uint64_t kJitterNanos = 40 * 1000000ull;
constexpr size_t kMinRingFrames = 32768;

void Log(const std::string& text) { SystemLogWrite(LOG_NOTICE, text.c_str()); }
// The library's own messages: a look that finds no server is expected
// every few seconds, so they go to the log's debug level, not to stderr.
void QuietJackMessage(const char* text) { SystemLogWrite(LOG_DEBUG, text != nullptr ? text : ""); }

// One direction between the HAL's cycles and the server's: a ring of
// interleaved frames, filled to its target before it is read (and again
// after it ran dry), whose reader absorbs the drift between the two clocks
// by leaving out or repeating a frame a read while the ring's fill over a
// whole second strays from the target. Server cycles its JACK side missed
// are made up at once (their frames left out of capture, silence put into
// playback), so that the ring's latency stays and the drift is all the
// adjustment sees. What it had to do is counted. One writer thread, one
// reader thread.
struct Elastic {
  struct Counts {
    uint64_t underruns = 0, silence = 0, dropped = 0, repeated = 0, overflow = 0, missed = 0;
    bool operator==(const Counts&) const = default;
  };

  Elastic(size_t channelCount, size_t targetFrames, size_t rateFrames)
      : channels(std::max<size_t>(1, channelCount)),
        target(std::max<size_t>(1, targetFrames)),
        rate(std::max<size_t>(1, rateFrames)),
        ring(jack_ringbuffer_create(std::max(kMinRingFrames, 4 * target) * channels * sizeof(float))),
        frame(channels * sizeof(float)) {
    scratch.reserve((8192 + 1) * channels);
    padding.assign(8192 * channels, 0.0f);
  }
  ~Elastic() { jack_ringbuffer_free(ring); }
  Elastic(const Elastic&) = delete;
  Elastic& operator=(const Elastic&) = delete;

  // The writer: frames that find no room are lost (counted).
  void Write(const float* data, size_t frames) {
    const size_t room = jack_ringbuffer_write_space(ring) / frame;
    const size_t n = std::min(frames, room);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(data), n * frame);
    if (n < frames) overflow.fetch_add(frames - n, std::memory_order_relaxed);
  }

  // The writer: frames of silence for a server cycle that was missed.
  void Pad(size_t frames) {
    const size_t room = jack_ringbuffer_write_space(ring) / frame;
    const size_t n = std::min(frames, room);
    for (size_t done = 0; done < n;) {
      const size_t part = std::min(n - done, padding.size() / channels);
      jack_ringbuffer_write(ring, reinterpret_cast<const char*>(padding.data()), part * frame);
      done += part;
    }
    missed.fetch_add(frames, std::memory_order_relaxed);
    if (n < frames) overflow.fetch_add(frames - n, std::memory_order_relaxed);
  }

  // The reader: the frames of a server cycle that was missed are left out.
  void Skip(size_t frames) {
    const size_t have = jack_ringbuffer_read_space(ring) / frame;
    jack_ringbuffer_read_advance(ring, std::min(frames, have) * frame);
    missed.fetch_add(frames, std::memory_order_relaxed);
  }

  // The reader: frames frames into data (interleaved), silence while the
  // ring fills.
  void Read(float* data, size_t frames) {
    const size_t have = jack_ringbuffer_read_space(ring) / frame;
    if (!primed) {
      if (have < target) {
        std::fill(data, data + frames * channels, 0.0f);
        if (started) silence.fetch_add(frames, std::memory_order_relaxed);
        return;
      }
      primed = started = true;
      windowSum = 0, windowFrames = 0, adjust = 0;
    }
    if (have < frames) {
      // Dry: what there is, then silence until the ring is full again.
      jack_ringbuffer_read(ring, reinterpret_cast<char*>(data), have * frame);
      std::fill(data + have * channels, data + frames * channels, 0.0f);
      underruns.fetch_add(1, std::memory_order_relaxed);
      silence.fetch_add(frames - have, std::memory_order_relaxed);
      primed = false;
      return;
    }
    // The drift: a ring fuller (or emptier) than the target by a quarter of
    // it on average over a whole second, not a burst of late wake-ups.
    windowSum += double(have) * double(frames);
    windowFrames += frames;
    if (windowFrames >= rate) {
      const double mean = windowSum / double(windowFrames), band = double(target) / 4;
      adjust = mean > double(target) + band ? -1 : mean < double(target) - band ? 1 : 0;
      windowSum = 0, windowFrames = 0;
    }
    if (adjust < 0 && have > frames && frames >= 2) {
      // Ahead: one frame is left out (the reader's clock runs slow).
      scratch.resize((frames + 1) * channels);
      jack_ringbuffer_read(ring, reinterpret_cast<char*>(scratch.data()), (frames + 1) * frame);
      const size_t at = frames / 2;
      std::copy(scratch.begin(), scratch.begin() + at * channels, data);
      std::copy(scratch.begin() + (at + 1) * channels, scratch.end(), data + at * channels);
      dropped.fetch_add(1, std::memory_order_relaxed);
      if (have - 1 <= target) adjust = 0;
    } else if (adjust > 0 && frames >= 2) {
      // Behind: one frame is played twice (the reader's clock runs fast).
      scratch.resize((frames - 1) * channels);
      jack_ringbuffer_read(ring, reinterpret_cast<char*>(scratch.data()), (frames - 1) * frame);
      const size_t at = frames / 2;
      std::copy(scratch.begin(), scratch.begin() + (at + 1) * channels, data);
      std::copy(scratch.begin() + at * channels, scratch.end(), data + (at + 1) * channels);
      repeated.fetch_add(1, std::memory_order_relaxed);
      if (have + 1 >= target) adjust = 0;
    } else {
      jack_ringbuffer_read(ring, reinterpret_cast<char*>(data), frames * frame);
    }
  }

  Counts Now() const {
    return {underruns.load(), silence.load(), dropped.load(), repeated.load(), overflow.load(), missed.load()};
  }

  const size_t channels, target, rate;  // frames a second
  jack_ringbuffer_t* const ring;
  const size_t frame;  // bytes
  bool primed = false, started = false;  // the reader's
  // The reader's: the ring's frames summed over the current second (each
  // read weighted by its frames), and the adjustment under way (-1 leave
  // out, 1 repeat; it ends once the ring is back at its target).
  double windowSum = 0;
  size_t windowFrames = 0;
  int adjust = 0;
  std::vector<float> scratch;            // the reader's
  std::vector<float> padding;            // silence, for the writer
  std::atomic<uint64_t> underruns{0}, silence{0}, dropped{0}, repeated{0}, overflow{0}, missed{0};
};

// An episode of one direction's counts: the counts when it began, and
// whether the last look found them moving.
struct Episode {
  Elastic::Counts base, last;
  bool active = false;
};

// One device published as a JACK client.
struct Bridged {
  AudioDeviceID device = 0;
  std::string name;
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> capture, playback;  // one a channel (null: none could be made)
  std::unique_ptr<Elastic> in;   // box input: HAL thread -> JACK thread
  std::unique_ptr<Elastic> out;  // to the box: JACK thread -> HAL thread
  std::vector<float> scratch;     // the JACK thread's
  std::vector<float> halScratch;  // the HAL thread's
  std::atomic<bool> shutDown{false};
  bool procAdded = false;
  // The JACK thread's: the server's frame time its next cycle should begin at.
  jack_nframes_t nextCycle = 0;
  bool cycleKnown = false;
  Episode inEpisode, outEpisode;  // the bridge thread's

  static int Process(jack_nframes_t frames, void* arg) {
    auto* b = static_cast<Bridged*>(arg);
    const size_t inputs = b->capture.size(), outputs = b->playback.size();
    b->scratch.resize(size_t(frames) * std::max<size_t>(1, std::max(inputs, outputs)));
    // Cycles the server ran without this client (it was late): their time
    // has passed on the device's side too.
    const jack_nframes_t at = jack_last_frame_time(b->client);
    const jack_nframes_t missed = b->cycleKnown ? at - b->nextCycle : 0;
    b->nextCycle = at + frames;
    b->cycleKnown = true;
    if (missed != 0 && missed < jack_nframes_t(1) << 20) {
      if (inputs > 0) b->in->Skip(missed);
      if (outputs > 0) b->out->Pad(missed);
    }
    // Capture: what the HAL client has taken from the box.
    if (inputs > 0) {
      b->in->Read(b->scratch.data(), frames);
      for (size_t c = 0; c < inputs; c++) {
        if (b->capture[c] == nullptr) continue;
        auto* port = static_cast<float*>(jack_port_get_buffer(b->capture[c], frames));
        for (jack_nframes_t f = 0; f < frames; f++) port[f] = b->scratch[f * inputs + c];
      }
    }
    if (outputs > 0) {
      for (size_t c = 0; c < outputs; c++) {
        const auto* port =
            b->playback[c] != nullptr ? static_cast<const float*>(jack_port_get_buffer(b->playback[c], frames)) : nullptr;
        for (jack_nframes_t f = 0; f < frames; f++) b->scratch[f * outputs + c] = port != nullptr ? port[f] : 0.0f;
      }
      b->out->Write(b->scratch.data(), frames);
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
        for (size_t f = 0; f < frames; f++) b->halScratch[f * inputs + c] = s != nullptr ? s[f] : 0.0f;
      }
      b->in->Write(b->halScratch.data(), frames);
    }
    if (output != nullptr && outputs > 0 && output->mNumberBuffers >= outputs) {
      const size_t frames = output->mBuffers[0].mDataByteSize / sizeof(float);
      b->halScratch.resize(frames * std::max(inputs, outputs));
      b->out->Read(b->halScratch.data(), frames);
      for (size_t c = 0; c < outputs; c++) {
        auto* s = static_cast<float*>(output->mBuffers[c].mData);
        if (s == nullptr) continue;
        for (size_t f = 0; f < frames; f++) s[f] = b->halScratch[f * outputs + c];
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

// The port names of one section: "capture NAME" a channel, a repeated
// name with its channel's number (the server refuses a name twice).
std::vector<std::string> PortNames(AudioDeviceID device, bool input, UInt32 channels) {
  std::vector<std::string> names;
  std::set<std::string> used;
  const std::string prefix = input ? "capture " : "playback ";
  for (UInt32 c = 1; c <= channels; c++) {
    std::string name = prefix + ChannelName(device, input, c);
    if (used.count(name) != 0) name += " (" + std::to_string(c) + ")";
    for (int n = 2; used.count(name) != 0; n++) name = prefix + ChannelName(device, input, c) + " (" + std::to_string(c) + "." + std::to_string(n) + ")";
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

Float64 NominalRate(AudioDeviceID device) {
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate) != 0) return 0;
  return rate;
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
    for (AudioDeviceID device : fListened) {
      AudioDeviceRemovePropertyListener(device, 0, true, kAudioDevicePropertyNominalSampleRate, RateChanged);
      AudioDeviceRemovePropertyListener(device, 0, false, kAudioDevicePropertyNominalSampleRate, RateChanged);
    }
    fListened.clear();
  }

 private:
  // A device's rate changed: the bridge looks at once.
  static OSStatus RateChanged(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID, void* data) {
    auto* self = static_cast<JackBridge*>(data);
    {
      std::lock_guard<std::mutex> lock(self->fMutex);
      self->fLookNow = true;
    }
    self->fWake.notify_all();
    return 0;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(fMutex);
    uint64_t nextLook = 0;
    while (!fQuit) {
      const bool look = fLookNow || clock::Now() >= nextLook;
      fLookNow = false;
      lock.unlock();
      if (look) {
        fRetrySoon = false;
        Look();
        nextLook = clock::Now() + (fRetrySoon ? kTickNanos : kRetryNanos);
      }
      for (auto& [device, b] : fBridged) Tell(*b);
      lock.lock();
      const uint64_t until = std::min(nextLook, clock::Now() + kTickNanos);
      clock::WaitUntil(fWake, lock, until, [&] { return fQuit || fLookNow; });
    }
  }

  // Devices come and go, and change their rates; a server that has gone
  // closes its clients.
  void Look() {
    UInt32 size = 0;
    std::vector<AudioDeviceID> devices;
    if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) == 0 && size > 0) {
      devices.resize(size / sizeof(AudioDeviceID));
      AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    }
    const std::set<AudioDeviceID> present(devices.begin(), devices.end());
    for (AudioDeviceID device : devices) {
      if (fListened.insert(device).second) {
        // Either section's: a device tells its rate's change as its input's.
        AudioDeviceAddPropertyListener(device, 0, true, kAudioDevicePropertyNominalSampleRate, RateChanged, this);
        AudioDeviceAddPropertyListener(device, 0, false, kAudioDevicePropertyNominalSampleRate, RateChanged, this);
      }
    }
    for (auto it = fBridged.begin(); it != fBridged.end();) {
      Bridged& b = *it->second;
      bool close = present.count(it->first) == 0 || b.shutDown;
      if (!close) {
        // A device no longer at the server's rate would give broken audio.
        const Float64 rate = NominalRate(b.device);
        const jack_nframes_t serverRate = jack_get_sample_rate(b.client);
        if (rate != Float64(serverRate)) {
          char line[400];
          std::snprintf(line, sizeof line, "JACK: \"%s\" runs at %.0f Hz, the JACK server at %u Hz: unpublished",
                        b.name.c_str(), rate, unsigned(serverRate));
          Log(line);
          fRateLogged.insert(b.device);
          close = true;
        }
      }
      if (close) {
        Tell(b, true);
        Close(b);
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

  // One line an episode of each direction: what its ring had to do.
  static void Tell(Bridged& b, bool closing = false) {
    auto tell = [&](Episode& e, const Elastic& ring, const char* what) {
      const Elastic::Counts now = ring.Now();
      if (!e.active) {
        if (now == e.base) return;
        e.active = true;
        e.last = now;
        if (!closing) return;  // told when it ends
      } else if (!(now == e.last) && !closing) {
        e.last = now;
        return;
      }
      char line[512];
      std::snprintf(line, sizeof line,
                    "JACK: \"%s\" %s: %llu underruns (%llu frames of silence), %llu frames dropped, %llu repeated, "
                    "%llu lost to a full ring, %llu of server cycles missed",
                    b.name.c_str(), what, (unsigned long long)(now.underruns - e.base.underruns),
                    (unsigned long long)(now.silence - e.base.silence), (unsigned long long)(now.dropped - e.base.dropped),
                    (unsigned long long)(now.repeated - e.base.repeated),
                    (unsigned long long)(now.overflow - e.base.overflow),
                    (unsigned long long)(now.missed - e.base.missed));
      Log(line);
      e.base = e.last = now;
      e.active = false;
    };
    if (b.in) tell(b.inEpisode, *b.in, "capture");
    if (b.out) tell(b.outEpisode, *b.out, "playback");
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
    if (client == nullptr) {
      const bool server = (status & JackServerFailed) == 0 && (status & JackServerError) == 0;
      // A name still held by a client just closed (after a change of rate):
      // again at the next tick.
      fRetrySoon = fRetrySoon || server;
      return server;
    }
    const Float64 rate = NominalRate(device);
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
    b->name = name;
    b->client = client;
    const UInt32 inputs = Channels(device, true), outputs = Channels(device, false);
    // Every channel has its port: a name the server refuses (too long, say)
    // falls back on the channel's number.
    auto ports = [&](bool input, UInt32 channels, std::vector<jack_port_t*>* list) {
      const std::vector<std::string> names = PortNames(device, input, channels);
      const unsigned long flags = input ? JackPortIsOutput : JackPortIsInput;
      for (UInt32 c = 1; c <= channels; c++) {
        jack_port_t* p = jack_port_register(client, names[c - 1].c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        if (p == nullptr) {
          const std::string plain = std::string(input ? "capture " : "playback ") + std::to_string(c);
          p = jack_port_register(client, plain.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        }
        list->push_back(p);
      }
    };
    ports(true, inputs, &b->capture);
    ports(false, outputs, &b->playback);
    // Each ring is filled with both sides' buffers and a loaded machine's
    // scheduling delays before it is read.
    UInt32 halFrames = 512;
    UInt32 sizeBytes = sizeof halFrames;
    AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSize, &sizeBytes, &halFrames);
    const size_t target =
        size_t(halFrames) + size_t(jack_get_buffer_size(client)) + size_t(uint64_t(serverRate) * kJitterNanos / clock::kNanosPerSecond);
    b->in = std::make_unique<Elastic>(b->capture.size(), target, serverRate);
    b->out = std::make_unique<Elastic>(b->playback.size(), target, serverRate);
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
    fRateLogged.erase(device);  // a later change of rate is told again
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
  }

  std::mutex fMutex;
  std::condition_variable_any fWake;
  bool fQuit = false;
  bool fLookNow = false;
  bool fRetrySoon = false;  // the bridge thread's
  std::thread fThread;
  std::map<AudioDeviceID, std::unique_ptr<Bridged>> fBridged;  // the bridge thread's (and Stop's after it)
  std::set<AudioDeviceID> fRateLogged;
  std::set<AudioDeviceID> fListened;  // devices whose rate the bridge listens to
};

JackBridge& Bridge() {
  static JackBridge bridge;
  return bridge;
}

}  // namespace

void StartJackBridge() { Bridge().Start(); }
void StopJackBridge() { Bridge().Stop(); }

}  // namespace vxo::coreaudio
