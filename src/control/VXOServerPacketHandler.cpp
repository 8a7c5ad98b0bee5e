/*
 * Translates between the remote's datagrams and calls, in both directions. Received bytes are
 * length-checked, sorted by their class word and passed to one of two decoders, which call the
 * delegate. For sending, each public send method picks a sub-command and a value, one of three
 * builders fills a zeroed fixed-size packet, and sendPacket gives it to the target. Both
 * directions share the word helpers, so the byte order is settled in one place.
 */
#include "control/VXOServerPacketHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/QVNetworkServer.h"
#include "control/VXOProtocolSender.h"
#include "framework/KDXString.h"
#include "platform/cocoa/NSLog.h"

namespace {

// Class, sub-command and reserved word take four bytes each; the value word, where there is one,
// starts at offset 12 and ends at 16.
constexpr size_t kHeaderLength = 12;
constexpr size_t kMonitorLength = 16;

// Reads four bytes without a bounds check, so callers test the length first. Bytes 00 00 00 03
// give 3 on any host.
uint32_t WordAt(const uint8_t* bytes, size_t offset) {
  return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
         uint32_t(bytes[offset + 3]);
}

void PutWord(uint8_t* bytes, size_t offset, uint32_t word) {
  bytes[offset] = uint8_t(word >> 24);
  bytes[offset + 1] = uint8_t(word >> 16);
  bytes[offset + 2] = uint8_t(word >> 8);
  bytes[offset + 3] = uint8_t(word);
}

}  // namespace

// ---- decoding

void VXOServerPacketHandler::handlePacket(const NSData& packet, QVNetworkConnection*) {
  handlePacketBytes(static_cast<const uint8_t*>(packet.bytes()), packet.length());
}

void VXOServerPacketHandler::handlePacketBytes(const uint8_t* bytes, size_t length) {
  // Guards the class and sub-command reads that follow. Bad packets are logged through the
  // limiter, so a burst of them does not fill the log.
  if (bytes == nullptr || length < kHeaderLength) {
    if (fLogLimiter.Allow()) NSLog("Got Short packet of Length %d", int(length));
    return;
  }
  switch (WordAt(bytes, 0)) {
    case 0:
    case kVXORemoteStatusClass:
      return;  // ours, or nothing: not for the console
    case kVXORemoteTransportClass:
      processTransportCommandMessage(bytes, length);
      return;
    case kVXORemoteMonitorClass:
      processMCCommandMessage(bytes, length);
      return;
    default:
      if (fLogLimiter.Allow()) NSLog("Got Unknown Packet of Length %d", int(length));
  }
}

bool VXOServerPacketHandler::processTransportCommandMessage(const uint8_t* words, size_t length) {
  // Checked again because this method is public and can be called without handlePacketBytes.
  if (words == nullptr || length < kHeaderLength) return false;
  const uint32_t sub = WordAt(words, 4);
  if (fDelegate != nullptr) {
    if (sub == 0) fDelegate->play();
    if (sub == 1) fDelegate->stop();
    if (sub == 2) fDelegate->record();
  }
  // Sub-command 3 is recognised but calls nothing; 4 and above are unknown.
  return sub <= 3;
}

bool VXOServerPacketHandler::processMCCommandMessage(const uint8_t* words, size_t length) {
  // The value word must be there: a shorter packet would act on nothing.
  if (words == nullptr || length < kMonitorLength) return false;
  const uint32_t sub = WordAt(words, 4);
  const uint32_t value = WordAt(words, 12);
  // Tested before the delegate, so the result is the same whether or not one is set.
  if (sub > kVXORemoteMonitorDim) return false;
  if (fDelegate == nullptr) return true;
  switch (sub) {
    case kVXORemoteMonitorSource:
      fDelegate->setMonitorInputSource(int32_t(value));
      break;
    case kVXORemoteMonitorOutput:
      fDelegate->setMonitorOutputDestination(int32_t(value));
      break;
    case kVXORemoteMonitorVolume: {
      float dB;
      // The word carries the bits of a float, not a whole number: 0xC1200000 becomes -10.0.
      std::memcpy(&dB, &value, sizeof dB);
      // This must precede the clamp, since NaN compares false with both limits and would pass
      // through it unchanged.
      if (!std::isfinite(dB)) break;
      // A request for 40 dB becomes 30, and one for -120 becomes -96.
      fDelegate->setMonitorVolume(std::clamp(dB, kVXORemoteMinVolume, kVXORemoteMaxVolume));
      break;
    }
    case kVXORemoteMonitorMute:
      // Byte 15 is the lowest byte of the value word, so a value of 1 is on while 0x100 reads as
      // off.
      fDelegate->setMonitorMute(words[15]);
      break;
    case kVXORemoteMonitorDim:
      fDelegate->setMonitorDim(words[15]);
      break;
  }
  return true;
}

// ---- building

void VXOProtocolSender::sendPacket(const uint8_t* bytes, size_t length) {
  if (fTarget != nullptr) fTarget->sendPacket(NSData::dataWithBytes(bytes, length));
}

namespace {
// The class and sub-command words of a packet (the reserved word stays 0).
template <size_t N>
void Header(uint8_t (&packet)[N], uint32_t cls, uint32_t sub) {
  PutWord(packet, 0, cls);
  PutWord(packet, 4, sub);
}
}  // namespace

void VXOProtocolSender::SendStatus(uint32_t sub, uint32_t value) {
  // The value ends at byte 16; the remaining eight bytes stay zero, which gives number and text
  // statuses the same length.
  uint8_t packet[24] = {};
  Header(packet, kVXORemoteStatusClass, sub);
  PutWord(packet, 12, value);
  sendPacket(packet, sizeof packet);
}

void VXOProtocolSender::SendText(uint32_t sub, const KDXString& text) {
  uint8_t packet[24] = {};
  Header(packet, kVXORemoteStatusClass, sub);
  const char* chars = text.GetStorage();
  // A null storage pointer counts as empty text. Up to 12 bytes are copied, filling the packet to
  // its end, and the last is then overwritten: "ABCDEFGHIJKL" leaves as "ABCDEFGHIJK" and a zero.
  const size_t n = std::min<size_t>(std::strlen(chars != nullptr ? chars : ""), 12);
  if (n > 0) std::memcpy(packet + 12, chars, n);
  packet[23] = 0;
  sendPacket(packet, sizeof packet);
}

void VXOProtocolSender::SendMonitor(uint32_t sub, uint32_t value) {
  // The same 16-byte layout that processMCCommandMessage reads, with a flag's 1 landing in byte
  // 15.
  uint8_t packet[16] = {};
  Header(packet, kVXORemoteMonitorClass, sub);
  PutWord(packet, 12, value);
  sendPacket(packet, sizeof packet);
}

void VXOProtocolSender::sendPlayStatus(bool flag) { SendStatus(kVXORemotePlayStatus, flag ? 1 : 0); }
void VXOProtocolSender::sendStopStatus(bool flag) { SendStatus(kVXORemoteStopStatus, flag ? 1 : 0); }
void VXOProtocolSender::sendRecordStatus(bool flag) { SendStatus(kVXORemoteRecordStatus, flag ? 1 : 0); }
void VXOProtocolSender::sendTimeAvailableStatus(const KDXString& text) { SendText(kVXORemoteTimeAvailable, text); }
void VXOProtocolSender::sendRecordTimeStatus(const KDXString& text) { SendText(kVXORemoteRunningTime, text); }
void VXOProtocolSender::sendMonitorInputSource(int32_t index) { SendMonitor(kVXORemoteMonitorSource, uint32_t(index)); }
void VXOProtocolSender::sendMonitorOutputDestination(int32_t index) {
  SendMonitor(kVXORemoteMonitorOutput, uint32_t(index));
}
void VXOProtocolSender::sendMonitorVolume(double dB) {
  // Narrowed first because the value word has room for four bytes. A volume of -12.5 goes out as
  // 0xC1480000, and no clamp is applied on this side.
  const float value = float(dB);
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  SendMonitor(kVXORemoteMonitorVolume, word);
}
void VXOProtocolSender::sendMonitorMute(bool flag) { SendMonitor(kVXORemoteMonitorMute, flag ? 1 : 0); }
void VXOProtocolSender::sendMonitorDim(bool flag) { SendMonitor(kVXORemoteMonitorDim, flag ? 1 : 0); }
