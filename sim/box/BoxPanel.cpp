// The emulated box's meter, front-panel and MIDI hooks, and the registers
// it watches on writes.
#include "sim/box/BoxPanel.h"

#include "platform/core/Clock.h"
#include "sim/box/Box.h"

namespace vxo::sim {

void Box::SetMeterWord(uint32_t word, int32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kMeters + word, uint32_t(value));
}

void Box::SetOutputAreaWord(uint32_t word, int32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(block::kMeters + block::kOutputMeterOffset + word, uint32_t(value));
}

void Box::PanelEvent(uint32_t bits, uint32_t word3) {
  const uint32_t b = block::kFrontPanel;
  fMemory.Poke(b + panel::kHIDBits, bits);
  fMemory.Poke(b + panel::kHIDWord3, word3);
  fMemory.Poke(b + panel::kHIDWord0, fMemory.Peek(b + panel::kHIDWord0) + 1);
}

void Box::TurnKnob(uint32_t knob, uint32_t steps) {
  std::lock_guard<std::mutex> lock(fMutex);
  PanelEvent(1u << (panel::kTurnShift + knob % panel::kControls), steps);
}

void Box::PushKnob(uint32_t knob) {
  std::lock_guard<std::mutex> lock(fMutex);
  PanelEvent(1u << (panel::kPushShift + knob % panel::kControls), 0);
}

void Box::PressButton(uint32_t button) {
  std::lock_guard<std::mutex> lock(fMutex);
  PanelEvent(1u << (panel::kButtonShift + button % panel::kControls), 0);
}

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

uint32_t Box::PanelWord(uint32_t offset) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMemory.Peek(block::kFrontPanel + offset);
}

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

void Box::NoteWrite(uint32_t quad, const uint32_t* words, uint32_t count) {
  if (quad <= quad::kMIDIOut && quad::kMIDIOut - quad < count) {
    fMIDIOut.push_back({uint8_t(words[quad::kMIDIOut - quad] & 0xFF), clock::Now()});
  }
}

}  // namespace vxo::sim
