// The emulated box's meter, front-panel and MIDI hooks, and the registers
// it watches on writes.
#include "sim/box/BoxPanel.h"

#include <cstring>

#include "platform/core/Clock.h"
#include "sim/box/Box.h"

namespace vxo::sim {

// Poke ignores the region's access, and the sign survives as two's complement. BoxMemory has no
// lock of its own, so the hooks here take the box's.
void Box::SetMeterWord(uint32_t word, int32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kMeters + word, uint32_t(value));
}

void Box::SetOutputAreaWord(uint32_t word, int32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kMeters + block::kOutputMeterOffset + word, uint32_t(value));
}

// Takes no lock, because its callers hold fMutex and a second lock of it would deadlock. The count
// in word 0 rises even when the same event repeats, which lets a poller tell two equal turns
// apart; of two events between polls, only the later one's bits remain.
void Box::PanelEvent(uint32_t bits, uint32_t word3) {
  const uint32_t b = block::kFrontPanel;
  fMemory.Poke(b + panel::kHIDBits, bits);
  fMemory.Poke(b + panel::kHIDWord3, word3);
  fMemory.Poke(b + panel::kHIDWord0, fMemory.Peek(b + panel::kHIDWord0) + 1);
}

void Box::TurnKnob(uint32_t knob, uint32_t steps) {
  std::lock_guard<std::mutex> lock(fMutex);
  // The modulo keeps the bit within its group of eight: knob 9 acts as knob 1.
  PanelEvent(1u << (panel::kTurnShift + knob % panel::kControls), steps);
}

void Box::PushKnob(uint32_t knob) {
  std::lock_guard<std::mutex> lock(fMutex);
  PanelEvent(1u << (panel::kPushShift + knob % panel::kControls), 0);
}

void Box::PressButton(uint32_t button) {
  std::lock_guard<std::mutex> lock(fMutex);
  // Buttons start at bit 18, so button 7 sets bit 25.
  PanelEvent(1u << (panel::kButtonShift + button % panel::kControls), 0);
}

// The value has its own quad outside the panel block; the count in word 1 announces it, even if
// the value is unchanged.
void Box::SendHIDValue(uint32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(quad::kHIDValue, value);
  const uint32_t w = block::kFrontPanel + panel::kHIDWord1;
  fMemory.Poke(w, fMemory.Peek(w) + 1);
}

void Box::SetModeWords(uint32_t mode1, uint32_t mode2) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kFrontPanel + panel::kModeWord1, mode1);
  fMemory.Poke(block::kFrontPanel + panel::kModeWord2, mode2);
}

void Box::SetPanelMuteDim(uint32_t word) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kFrontPanel + panel::kMonitorMuteDim, word);
}

// Writes the 27 words under one lock: the phantom mask at 0, selectors at 1 to 8, input gains at 9
// to 16, outputs at 17 to 24, then headphone and monitor. Mute and dim go to a word outside the
// record, the same one SetPanelMuteDim sets, so the later call wins.
void Box::SetPanelGains(const PanelGains& g) {
  std::lock_guard<std::mutex> lock(fMutex);
  const uint32_t b = block::kFrontPanel + panel::kGains;
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  fMemory.Poke(b, g.phantomMask);
  for (uint32_t i = 0; i < 8; ++i) {
    fMemory.Poke(b + 1 + i, uint32_t(g.selector[i]));
    fMemory.Poke(b + 9 + i, bits(g.inputDB[i]));
    fMemory.Poke(b + 17 + i, bits(g.outputDB[i]));
  }
  fMemory.Poke(b + 25, bits(g.headphoneDB));
  fMemory.Poke(b + 26, bits(g.monitorVolume));
  fMemory.Poke(block::kFrontPanel + panel::kMonitorMuteDim, (g.mute ? 1u : 0u) | (g.dim ? 2u : 0u));
}

std::vector<uint32_t> Box::FlashFile(uint32_t id) const {
  std::lock_guard<std::mutex> lock(fMutex);
  const uint32_t dir = fMemory.Peek(quad::kFlashGeometry), dirSize = fMemory.Peek(quad::kFlashGeometry + 1);
  const uint32_t data = fMemory.Peek(quad::kFlashGeometry + 2);
  auto word16 = [&](uint32_t quad) { return fMemory.Peek(quad) & 0xFFFF; };
  // Entries of six locations: id + 1, stamp, offset and length (low half
  // first). Rewrites append, so the last live entry holds the file.
  uint32_t offset = 0, length = 0;
  bool found = false;
  for (uint32_t e = 0; e + 6 <= dirSize; e += 6) {
    const uint32_t tag = word16(dir + e);
    // An erased tag ends the directory, as entries are appended without gaps.
    if (tag == 0xFFFF) break;
    if (tag != id + 1) continue;
    offset = word16(dir + e + 2) | word16(dir + e + 3) << 16;
    length = word16(dir + e + 4) | word16(dir + e + 5) << 16;
    found = true;
  }
  // Length counts 16-bit locations, so 4 is just the two closing words. A length of 10 gives five
  // words, of which three are returned.
  if (!found || length < 4) return {};
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i + 1 < length; i += 2)
    words.push_back(word16(data + offset + i) | word16(data + offset + i + 1) << 16);
  words.resize(words.size() - 2);  // checksum and tag
  return words;
}

uint32_t Box::PanelWord(uint32_t offset) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMemory.Peek(block::kFrontPanel + offset);
}

// The pointer is a quad address, not an offset; one outside the ring restarts at its base. Each
// byte takes a quad, and after 0xB0FF comes 0xB000, so more than 256 bytes overwrite the earliest.
void Box::FeedMIDI(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(fMutex);
  uint32_t p = fMemory.Peek(quad::kMIDIWritePointer);
  if (p < block::kMIDIRing || p >= block::kMIDIRing + block::kMIDIRingLength) p = block::kMIDIRing;
  for (uint8_t b : bytes) {
    fMemory.Poke(p, b);
    if (++p == block::kMIDIRing + block::kMIDIRingLength) p = block::kMIDIRing;
  }
  fMemory.Poke(quad::kMIDIWritePointer, p);
}

std::vector<MIDIOutByte> Box::MIDIOut() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMIDIOut;
}

// Finds the MIDI quad inside a longer write: 4 quads from 0x300009E hold it at index 2. It takes
// no lock, yet changes the list MIDIOut copies under fMutex, so the caller must hold that.
void Box::NoteWrite(uint32_t quad, const uint32_t* words, uint32_t count) {
  if (quad <= quad::kMIDIOut && quad::kMIDIOut - quad < count) {
    fMIDIOut.push_back({uint8_t(words[quad::kMIDIOut - quad] & 0xFF), clock::Now()});
  }
}

}  // namespace vxo::sim
