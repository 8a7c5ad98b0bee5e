// Helpers of the monitor controller's tests: the record's bytes written
// field by field, and a recorder of what reaches the surfaces' control room
// and the network remote (installed while it lives).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/VXORemoteServer.h"
#include "framework/QVStream.h"
#include "monitor/VXOEuConMonitorSection.h"
#include "platform/core/ByteOrder.h"

namespace monitortest {

// Builds a record in memory by chained calls that append to b and return the object, so a test can
// write the fields in their stored order.
struct Bytes {
  std::vector<UInt8> b;
  Bytes& Int(SInt32 v) {
    // Most significant byte first: 0x01020304 gives 01 02 03 04, and -1 gives four FF bytes.
    for (int i = 3; i >= 0; --i) b.push_back(UInt8(UInt32(v) >> (8 * i)));
    return *this;
  }
  Bytes& Double(double v) {
    UInt8 w[8];
    vxo::StoreBEDouble(w, v);
    b.insert(b.end(), w, w + 8);
    return *this;
  }
  Bytes& String(const std::string& s) {
    Int(SInt32(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    // Zero padding to a multiple of four, not counted in the length: "Mon" stores 3, its letters
    // and one zero, while a four-letter name gets no padding.
    b.insert(b.end(), (4 - s.size() % 4) % 4, 0);
    return *this;
  }
  // A version-2 channel record.
  Bytes& Channel(SInt32 type, SInt32 map = 0, double offset = 0.0, SInt32 output = -1) {
    // Four ints and two doubles, 32 bytes in all; the first double is written as 0.
    return Int(2).Int(type).Int(map).Double(0).Double(offset).Int(output);
  }
  Bytes& Raw(const UInt8* p, size_t n) {
    b.insert(b.end(), p, p + n);
    return *this;
  }
  Bytes& Fill(size_t n, UInt8 value) {
    b.insert(b.end(), n, value);
    return *this;
  }
};

// Copies the bytes out, so the result does not depend on the stream's lifetime.
inline std::vector<UInt8> Written(QVMemoryStream& s) {
  auto* p = static_cast<UInt8*>(s.GetBuffer(false));
  return std::vector<UInt8>(p, p + s.GetStreamLength());
}

// One line a call: "mute 1", "volume -6.0", "room 0.25", ...
class Remotes : public VXORemoteServer, public VXOEuConMonitorSection {
 public:
  // Takes both receiver slots. The destructor sets them to null and does not restore an earlier
  // receiver, so two of these must not overlap.
  Remotes() {
    SetRemoteServer(this);
    SetEuConMonitorSectionForTesting(this);
  }
  ~Remotes() override {
    SetRemoteServer(nullptr);
    SetEuConMonitorSectionForTesting(nullptr);
  }
  void SendMonitorMute(bool on) override { Add("mute", on); }
  void SendMonitorDim(bool on) override { Add("dim", on); }
  void SendMonitorVolume(double dB) override { Add("volume", dB); }
  void SendMonitorInputSource(long n) override { Add("source", double(n)); }
  void SendMonitorOutputDestination(long n) override { Add("dest", double(n)); }
  void DawSetControlRoom(float x) override { Add("room", x); }
  void DawSetMute(bool on) override { Add("room mute", on); }
  void DawSetDim(bool on) override { Add("room dim", on); }
  void DawSetControlRoomSource(int n) override { Add("room source", n); }

  std::vector<std::string> calls;
  size_t Count(const std::string& what) const {
    size_t n = 0;
    // Matches at the start of the line and up to the space, so "mute" counts "mute 1" but not
    // "room mute 1".
    for (const std::string& c : calls) n += c.rfind(what + " ", 0) == 0;
    return n;
  }

 private:
  void Add(const char* what, double value) {
    char text[64];
    // %g drops trailing zeros: a volume of -6.0 is kept as "volume -6" and a true flag as 1.
    std::snprintf(text, sizeof text, "%s %g", what, value);
    calls.push_back(text);
  }
};

}  // namespace monitortest
