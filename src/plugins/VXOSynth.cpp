/*
 * Plays envelope generators from MIDI and computes crossover filters, with a table row whose index
 * travels from type to instance to proxy. MIDI bytes are parsed on the MIDI thread, put on a queue
 * under a lock and announced by a Carbon event; the main thread then empties the queue into the
 * note and controller handlers. Notes get a voice in the proxy, which sends level, pitch and
 * envelope rates, while controllers become parameter changes. The band split needs no such
 * hand-off and derives its filter coefficients from one frequency.
 */
#include "plugins/VXOSynth.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "platform/carbon/CarbonEvents.h"
#include "plugins/VXOOscillators.h"

namespace {

// HandleController addresses these by position, 0 attack to 3 release, so the order must stay.
// Both envelope types share the table.
const VXOParameterDescriptor sADSRParams[] = {
    {"Attack", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 0.1, 0, 0.1, 1, 'attk', 0, 0,
     &VXOSynth::HandleAttack, 0},
    {"Decay", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 5000, 1, 0, 0.1, 1, 'decy', 0, 0,
     &VXOSynth::HandleDecay, 0},
    {"Sustain", "dB", VXOLinParamToString, VXOLinParamToDescription, -60, 0, -12, 0, 0.1, 1, 'sust', 0, 0,
     &VXOSynth::HandleSustain, 0},
    {"Release", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 5000, 100, 0, 0.1, 1, 'rels', 0, 0,
     &VXOSynth::HandleRelease, 0},
};

const VXOParameterDescriptor sBandSplitParameters[] = {
    {"F", "", VXOLinParamToString, VXOLinParamToDescription, 10, 20000, 1000, 0, 0.1, 1, 'freq', 0, 0,
     &VXOBandSplit::HandleFrequency, 0},
};

// The position matters: the proxy takes row 0 as linear and any other row as exponential.
const VXOBlockPluginDescription sSynthDescriptions[] = {
    {'adsr', 0, 2, "ADSR.vxoobj", "ADSR", "ADSR", 4, sADSRParams},
    {'eadr', 0, 2, "ADSRExp.vxoobj", "Exponential ADSR", "Exponential ADSR", 4, sADSRParams},
};

const VXOBlockPluginDescription sBandSplitDescriptions[] = {
    {'bspt', 1, 2, "BandSplit.vxoobj", "Band Split (m)", "Band Split (m)", 1, sBandSplitParameters},
    {'bsps', 2, 4, "BandSplitStereo.vxoobj", "Band Split (s)", "Band Split (s)", 1, sBandSplitParameters},
};

constexpr uint32_t kNoteCommand = 3;
constexpr uint32_t kNoteOn = 0, kNoteOff = 3;

double Step(double ms, double fs) { return ms * 0.001 * fs; }
// The coefficient of a one-pole approach that leaves a tenth of the distance after the given time:
// 100 samples give 1 - 0.1^(1/100), about 0.0228. At 0 ms the exponent is infinite, the power 0
// and the result 1, a jump in one sample.
double Exponential(double ms, double fs) { return 1.0 - std::pow(0.1, 1.0 / Step(ms, fs)); }

// --- The hand-off from the MIDI thread ------------------------------------

enum class MessageKind { kNoteOn, kNoteOff, kController };

struct Message {
  VXOPlugIn* plugin;  // followed only while its serial number is live
  uint32_t serial;
  MessageKind kind;
  int32_t a, b;
};

constexpr UInt32 kMessageEventClass = 'sPSm';

// Built on first use, so no order of static initialisation matters. Each access to Queue must hold
// this lock, as both threads use it.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::deque<Message>& Queue() {
  static std::deque<Message> q;
  return q;
}

OSStatus DeliverMessages(EventHandlerCallRef, EventRef, void*) {
  for (;;) {
    Message m;
    {
      // Held for the pop alone, so the handlers run unlocked and the MIDI thread can post
      // meanwhile.
      std::lock_guard<std::mutex> hold(Lock());
      if (Queue().empty()) break;
      m = Queue().front();
      Queue().pop_front();
    }
    // A message for an instance deleted in between is dropped.
    if (!VXOPlugIn::QueryIsLiveInstance(m.plugin, m.serial)) continue;
    auto* synth = static_cast<VXOSynth*>(m.plugin);
    if (m.kind == MessageKind::kNoteOn)
      synth->HandleNoteOn(m.a, m.b);
    else if (m.kind == MessageKind::kNoteOff)
      synth->HandleNoteOff(m.a);
    else
      synth->HandleController(m.a, m.b);
  }
  return noErr;
}

// Main thread, once: the handler on the application target.
void InstallDelivery() {
  static const bool installed = [] {
    const EventTypeSpec spec = {kMessageEventClass, 0};
    return InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(DeliverMessages), 1, &spec, nullptr,
                               nullptr) == noErr;
  }();
  (void)installed;
}

void Post(const std::vector<Message>& messages) {
  if (messages.empty()) return;
  {
    std::lock_guard<std::mutex> hold(Lock());
    Queue().insert(Queue().end(), messages.begin(), messages.end());
  }
  // The event only wakes the main thread and carries no message, so the queue must be filled
  // first. If the event can't be created, the messages stay queued until a later one arrives.
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kMessageEventClass, 0, 0, kEventAttributeUserEvent, &event) != noErr) return;
  PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
  ReleaseEvent(event);
}

template <class Base>
class BlockType : public VXOTableDrivenPlugInType {
 public:
  BlockType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, const VXOBlockPluginDescription& row,
            int32_t index, const char* const* outputLabels, int32_t labels)
      : VXOTableDrivenPlugInType(group, environment, row, index), fLabels(outputLabels), fLabelCount(labels) {
    SetPlainGroupAndInputMeter();
    fCategories = kVXOCategoryMath | kVXOCategoryNotInStrip;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new Base(this, nullptr, QueryPlugInEnvironment(), fRowIndex); }
  const char* GetNthOutputLabel(int32_t n) override { return n >= 0 && n < fLabelCount ? fLabels[n] : "n/a"; }

 protected:
  const char* const* fLabels;
  const int32_t fLabelCount;
};

const char* const kSynthOutputs[] = {"Envelope", "Frequency"};
const char* const kSplitMono[] = {"Low", "High"};
const char* const kSplitStereo[] = {"Low (L)", "Low (R)", "High (L)", "High (R)"};

class SynthType : public BlockType<VXOSynth> {
 public:
  SynthType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index)
      : BlockType(group, environment, sSynthDescriptions[index], index, kSynthOutputs, 2) {
    fIsSource = true;
  }
  const char* GetNthInputLabel(int32_t) override { return "n/a"; }
};

class BandSplitType : public BlockType<VXOBandSplit> {
 public:
  BandSplitType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index)
      : BlockType(group, environment, sBandSplitDescriptions[index], index, index == 0 ? kSplitMono : kSplitStereo,
                  index == 0 ? 2 : 4) {
    if (index == 1) SetPins({kVXOIOLeft, kVXOIORight}, {kVXOIOMono, kVXOIOMono, kVXOIOMono, kVXOIOMono});
  }
};

template <class Type>
class BlockGroup : public VXOTableDrivenTypeGroup {
 public:
  BlockGroup(VXOPlugInEnvironment* environment, const VXOBlockPluginDescription* rows, int32_t count)
      : VXOTableDrivenTypeGroup(environment, BlockRows(rows, count)) {}

 protected:
  // The type's constructor indexes the row table with n, so it must be at least 0 and below the
  // row count.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override { return new Type(this, fEnvironment, n); }
};

}  // namespace

// --- Envelope generator proxies ---------------------------------------------

#define VXO_STORE(Name, field)                                 \
  void VXOSynthImplementationProxy::Name(double value) {      \
    field = value;                                             \
    Changed();                                                 \
  }
// Times stay in milliseconds; they become samples only when a packet is built, so each packet uses
// the sample rate of that moment.
VXO_STORE(HandleAttack, fAttack)
VXO_STORE(HandleDecay, fDecay)
VXO_STORE(HandleRelease, fRelease)
#undef VXO_STORE

void VXOSynthImplementationProxy::HandleSustain(double dB) {
  fSustain = dB;
  fSustainFactor = std::pow(10.0, dB / 20.0);
  Changed();
}

// Each of the voices 0 to 7 is in either fActive or fFree, and fVoiceOfNote has one entry for each
// active voice. With eight notes held, fFree is empty and a ninth takes the front of fActive, the
// voice assigned longest ago.
void VXOSynthImplementationProxy::TriggerNote(double velocity, double note) {
  const int32_t key = VXOTruncate(note);
  long voice;
  auto mapped = fVoiceOfNote.find(key);
  if (mapped != fVoiceOfNote.end()) {
    voice = mapped->second;
  } else {
    if (fFree.empty()) {
      voice = fActive.front();
      fActive.pop_front();
      // The old note must lose its entry, or its later release would free the voice the new note
      // now holds. No release goes out for it.
      for (auto it = fVoiceOfNote.begin(); it != fVoiceOfNote.end(); ++it)
        if (it->second == voice) {
          fVoiceOfNote.erase(it);
          break;
        }
    } else {
      voice = fFree.front();
      fFree.pop_front();
    }
    fActive.push_back(voice);
  }
  fVoiceOfNote[key] = voice;
  DoTriggerVoiceNote(voice, velocity, note);
}

void VXOSynthImplementationProxy::ReleaseNote(double note) {
  auto mapped = fVoiceOfNote.find(VXOTruncate(note));
  if (mapped == fVoiceOfNote.end()) return;
  const long voice = mapped->second;
  fVoiceOfNote.erase(mapped);
  fFree.push_back(voice);
  for (auto it = fActive.begin(); it != fActive.end(); ++it)
    if (*it == voice) {
      fActive.erase(it);
      break;
    }
  DoReleaseVoiceNote(voice, note);
}

void VXOSynthImplementationProxy::DoTriggerVoiceNote(long, double, double) {}
void VXOSynthImplementationProxy::DoReleaseVoiceNote(long, double) {}

void VXOSynth065Proxy::FlushParameters() {
  const double fs = fSampleRate, S = fSustainFactor, L = fLevel;
  uint32_t words[5] = {0};
  // Row 0 sends signed changes per sample, such as the level over the attack's samples; the other
  // row sends exponential coefficients. words[0] stays 0, which marks a parameter packet.
  if (fRow == 0) {
    words[1] = VXOSingleWord(L / Step(fAttack, fs));
    words[2] = VXOSingleWord((S - L) / Step(fDecay, fs));
    words[3] = VXOSingleWord(S);
    words[4] = VXOSingleWord((0.0 - S) / Step(fRelease, fs));
  } else {
    words[1] = VXOSingleWord(Exponential(fAttack, fs));
    words[2] = VXOSingleWord(Exponential(fDecay, fs));
    words[3] = VXOSingleWord(S);
    words[4] = VXOSingleWord(Exponential(fRelease, fs));
  }
  VXOSendPlugInPacket(fPlugIn, words, 5);
}

void VXOSynth065Proxy::SendNote(uint32_t kind) {
  const double fs = fSampleRate, S = fSustainFactor, L = fLevel;
  uint32_t words[8] = {kNoteCommand, kind, VXOSingleWord(L), VXOSingleWord(fNCO)};
  // With L 0.5, S 0.5 and 100 samples for each stage, attack is 0.005 per sample, decay (0.25 -
  // 0.5) / 100 = -0.0025, the sustain level 0.25 and release -0.0025. The exponential row sends S
  // unscaled and coefficients that don't depend on the level.
  if (fRow == 0) {
    words[4] = VXOSingleWord(L / Step(fAttack, fs));
    words[5] = VXOSingleWord((L * S - L) / Step(fDecay, fs));
    words[6] = VXOSingleWord(S * L);
    words[7] = VXOSingleWord((0.0 - S * L) / Step(fRelease, fs));
  } else {
    words[4] = VXOSingleWord(Exponential(fAttack, fs));
    words[5] = VXOSingleWord(Exponential(fDecay, fs));
    words[6] = VXOSingleWord(S);
    words[7] = VXOSingleWord(Exponential(fRelease, fs));
  }
  VXOSendPlugInPacket(fPlugIn, words, 8);
}

void VXOSynth065Proxy::DoTriggerVoiceNote(long, double velocity, double note) {
  fNote = VXOTruncate(note);
  // Velocity 127 gives level 1, and 32 about 0.5.
  fLevel = std::sqrt(velocity / 127.0);
  // Equal temperament around note 69 at 440 Hz: note 81 gives 880 and note 57 gives 220.
  const double f = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
  // Derived from the cosine of the phase advance per sample. It and the level must be set before
  // SendNote, which reads both.
  fNCO = MapToNCO(std::cos(2.0 * std::acos(-1.0) * f / fSampleRate));
  SendNote(kNoteOn);
}

void VXOSynth065Proxy::DoReleaseVoiceNote(long, double note) {
  // This proxy follows only the latest note, whatever its voice. Hold 60, then strike 64:
  // releasing 60 is ignored, releasing 64 sends the note-off.
  if (note != double(fNote)) return;
  SendNote(kNoteOff);
}

// --- Envelope generator instance --------------------------------------------

VXOSynth::VXOSynth(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t row)
    : VXOTableDrivenPlugIn(type, host, environment, 0, row, 2) {
  InstallDelivery();
  if (MIDIClientCreate(CFSTR("SPS"), nullptr, nullptr, &fClient) != noErr) return;
  if (MIDIInputPortCreate(fClient, CFSTR("Input port"), ReadProc, this, &fPort) != noErr) return;
  const ItemCount sources = MIDIGetNumberOfSources();
  for (ItemCount i = 0; i < sources; i++) MIDIPortConnectSource(fPort, MIDIGetSource(i), nullptr);
}

VXOSynth::~VXOSynth() {
  if (fClient != 0) MIDIClientDispose(fClient);
}

void VXOSynth::ReadProc(const MIDIPacketList* list, void* refCon, void*) {
  if (refCon == nullptr || list == nullptr) return;
  auto* self = static_cast<VXOSynth*>(refCon);
  // Taken along with the pointer, so the main thread can tell this instance from a later one at
  // the same address.
  const uint32_t serial = self->QuerySerialNumber();
  std::vector<Message> found;
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 p = 0; p < list->numPackets; p++, packet = MIDIPacketNext(packet)) {
    const UInt8* data = packet->data;
    const UInt32 length = packet->length;
    for (UInt32 i = 0; i < length;) {
      const UInt8 status = data[i];
      // The whole byte is compared, so only MIDI channel 1 matches; 0x91 is skipped.
      const bool known = status == 0x80 || status == 0x90 || status == 0xB0;
      // Anything else, or a message without both data bytes in this packet, is passed over one
      // byte at a time until a known status turns up.
      if (!known || i + 2 >= length) {
        i++;
        continue;
      }
      const int32_t first = int8_t(data[i + 1]), second = int8_t(data[i + 2]);
      // By MIDI convention a note-on with velocity 0 is a note-off: 90 3C 00 releases note 60,
      // while 90 3C 40 strikes it at velocity 64.
      if (status == 0x80 || (status == 0x90 && second == 0))
        found.push_back({self, serial, MessageKind::kNoteOff, first, 0});
      else if (status == 0x90)
        found.push_back({self, serial, MessageKind::kNoteOn, first, second});
      else
        found.push_back({self, serial, MessageKind::kController, data[i + 1], data[i + 2]});
      i += 3;
    }
  }
  Post(found);
}

void VXOSynth::HandleNoteOn(int32_t note, int32_t velocity) {
  if (auto* proxy = FamilyProxy<VXOSynthImplementationProxy>(this)) proxy->TriggerNote(velocity, note);
}

void VXOSynth::HandleNoteOff(int32_t note) {
  if (auto* proxy = FamilyProxy<VXOSynthImplementationProxy>(this)) proxy->ReleaseNote(note);
}

void VXOSynth::HandleController(int32_t controller, int32_t value) {
  const double v = double(value);
  // Each controller's 0 to 127 is spread over its parameter's range: 64 on controller 109 gives
  // about 2520 ms, and on 110 about -29.8 dB.
  switch (controller) {
    case 108:
      SetParameter(0, v * 1000.0 / 127.0);
      break;
    case 109:
      SetParameter(1, v * 5000.0 / 127.0);
      break;
    case 110:
      SetParameter(2, (v / 127.0 - 1.0) * 60.0);
      break;
    case 111:
      SetParameter(3, v * 5000.0 / 127.0);
      break;
    default:
      break;
  }
}

VXO_TABLE_HANDLER(VXOSynth, VXOSynthImplementationProxy, HandleAttack, 1.0)
VXO_TABLE_HANDLER(VXOSynth, VXOSynthImplementationProxy, HandleDecay, 1.0)
VXO_TABLE_HANDLER(VXOSynth, VXOSynthImplementationProxy, HandleSustain, 1.0)
VXO_TABLE_HANDLER(VXOSynth, VXOSynthImplementationProxy, HandleRelease, 1.0)

VXOTableImplementationProxy* VXOSynth::MakeBoxDSPProxy() { return new VXOSynth065Proxy(this, fRowIndex); }

// --- Band split -------------------------------------------------------------

void VXOBandSplitImplementationProxy::HandleFrequency(double hz) {
  fFrequency = hz;
  Changed();
}

// A second-order Butterworth pair by the bilinear transform, with one shared denominator. The
// frequency must stay below half the sample rate. At a quarter of the rate k is 1 and n about
// 0.293, so -a1 is 0 and -a2 about -0.172; the low band gets 0.293, 0.586, 0.293 and the high band
// 0.293, -0.586, 0.293.
void VXOBandSplit065Proxy::FlushParameters() {
  constexpr double kRoot2 = 1.4142135623730951;
  const double k = 1.0 / std::tan(fFrequency * M_PI / fSampleRate);
  const double n = 1.0 / (k * kRoot2 + k * k + 1.0);
  const double k2 = k * k;
  const uint32_t words[9] = {0,
                             VXOSingleWord(-(2.0 - 2.0 * k2) * n),
                             VXOSingleWord(-(k2 - kRoot2 * k + 1.0) * n),
                             VXOSingleWord(n),
                             VXOSingleWord(2.0 * n),
                             VXOSingleWord(n),
                             VXOSingleWord(k2 * n),
                             VXOSingleWord(-2.0 * k2 * n),
                             VXOSingleWord(k2 * n)};
  VXOSendPlugInPacket(fPlugIn, words, 9);
}

VXOBandSplit::VXOBandSplit(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                           int32_t row)
    : VXOTableDrivenPlugIn(type, host, environment, 0, row, 2) {}

VXO_TABLE_HANDLER(VXOBandSplit, VXOBandSplitImplementationProxy, HandleFrequency, 1.0)

VXOTableImplementationProxy* VXOBandSplit::MakeBoxDSPProxy() { return new VXOBandSplit065Proxy(this, fRowIndex); }

VXOPlugInTypeGroup* VXOSynthFactory(VXOPlugInEnvironment* environment) {
  // The count must match the length of sSynthDescriptions; the template argument decides which
  // type the group makes.
  return new BlockGroup<SynthType>(environment, sSynthDescriptions, 2);
}

VXOPlugInTypeGroup* VXOBandSplitFactory(VXOPlugInEnvironment* environment) {
  return new BlockGroup<BandSplitType>(environment, sBandSplitDescriptions, 2);
}
