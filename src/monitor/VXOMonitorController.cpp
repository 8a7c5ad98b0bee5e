#include "monitor/VXOMonitorController.h"

#include "platform/core/ByteOrder.h"

namespace {

// Channels of each format (mono, stereo, LCR, LCRS, quad, 5.0, 5.1, 7.1);
// a format outside the table has none.
long ChannelsOf(SInt32 format) {
  static const long kChannels[8] = {1, 2, 3, 4, 4, 5, 6, 8};
  return format >= 0 && format < 8 ? kChannels[format] : 0;
}

// Walks the section, collecting its bytes.
class Walker {
 public:
  explicit Walker(QVStream& s) : fStream(s) {}
  std::vector<UInt8> bytes;

  void Take(long n) {
    if (n < 0 || n > fStream.BytesLeft()) throw notEnoughBytes();
    size_t at = bytes.size();
    bytes.resize(at + size_t(n));
    if (n > 0 && fStream.ReadData(bytes.data() + at, n) != n) throw notEnoughBytes();
  }
  SInt32 Int() {
    Take(4);
    return SInt32(vxo::LoadBE32(bytes.data() + bytes.size() - 4));
  }
  void Double() { Take(8); }
  // A count of items of at least itemSize bytes.
  SInt32 Count(long itemSize) {
    SInt32 n = Int();
    if (n < 0 || n > fStream.BytesLeft() / itemSize) throw notEnoughBytes();
    return n;
  }
  void String() {
    UInt32 n = UInt32(Int());
    if (long(n) > fStream.BytesLeft()) throw notEnoughBytes();
    Take(long(n) + (4 - long(n % 4)) % 4);
  }
  void Channel() {
    SInt32 version = Int();
    if (version < 1) return;
    Int();
    Int();
    Double();
    Double();
    if (version >= 2) Int();
  }
  void Source() {
    SInt32 version = Int();
    if (version < 1) return;
    long channels = ChannelsOf(Int());
    Double();
    String();
    if (version >= 3) {
      SInt32 c = Int();
      channels = c >= 1 && c <= 8 ? c : 2;
    }
    for (long c = 0; c < channels; ++c) Channel();
    if (version >= 2) Int();
    if (version >= 4) Take(16);
  }
  void Path() {
    SInt32 version = Int();
    if (version < 1) return;
    long channels = ChannelsOf(Int());
    Int();
    Int();
    Double();
    String();
    for (long c = 0; c < channels; ++c) Channel();
  }
  void Controller() {
    SInt32 version = Int();
    if (version < 1) return;
    SInt32 sources = Count(4);
    Int();
    SInt32 paths = Count(4);
    Int();
    Double();
    for (SInt32 i = 0; i < sources; ++i) Source();
    for (SInt32 i = 0; i < paths; ++i) Path();
    if (version >= 2) Source();
    if (version >= 3)
      for (int flag = 0; flag < 4; ++flag) Int();
    if (version >= 4) {
      if (sources > fStream.BytesLeft() / 16) throw notEnoughBytes();
      Take(16L * sources);
    }
  }

 private:
  QVStream& fStream;
};

void PutInt(std::vector<UInt8>& b, SInt32 v) {
  UInt8 w[4];
  vxo::StoreBE32(w, UInt32(v));
  b.insert(b.end(), w, w + 4);
}
void PutDouble(std::vector<UInt8>& b, double v) {
  UInt8 w[8];
  vxo::StoreBEDouble(w, v);
  b.insert(b.end(), w, w + 8);
}

}  // namespace

std::vector<UInt8> VXOMonitorController::EmptySection() {
  std::vector<UInt8> b;
  PutInt(b, 4);  // version
  PutInt(b, 0);  // sources
  PutInt(b, 0);  // current source
  PutInt(b, 0);  // monitor paths
  PutInt(b, 0);  // current path
  PutDouble(b, 0.0);
  // The override source: an empty mono source of one channel.
  PutInt(b, 4);
  PutInt(b, 0);
  PutDouble(b, 0.0);
  PutInt(b, 0);  // no name
  PutInt(b, 1);
  PutInt(b, 2);  // the channel: left, unassigned, no offset, the output's own type
  PutInt(b, 0);
  PutInt(b, 0);
  PutDouble(b, 0.0);
  PutDouble(b, 0.0);
  PutInt(b, -1);
  PutInt(b, 0);  // follows no bus
  b.insert(b.end(), 16, 0);
  for (int flag = 0; flag < 4; ++flag) PutInt(b, 0);
  return b;
}

void VXOMonitorController::Serialize(QVStream& stream) {
  std::vector<UInt8> bytes = fSection.empty() ? EmptySection() : fSection;
  stream.WriteData(bytes.data(), long(bytes.size()));
}

void VXOMonitorController::Unserialize(QVStream& stream) {
  Walker w(stream);
  w.Controller();
  fSection = std::move(w.bytes);
}

void VXOMonitorController::SkipSection(QVStream& stream) {
  Walker w(stream);
  w.Controller();
}

namespace {
class MonitorControllerServices : public VXOMonitorControllerServices {
 public:
  VXOModelMonitorController* NewMonitorController(KDXVXOBackingData& unit) override {
    return new VXOMonitorController(unit);
  }
  void MonitorControllerDeleted(VXOModelMonitorController*) override {}
};
}  // namespace

VXOMonitorControllerServices* VXOMonitorControllerServicesInstance() {
  static MonitorControllerServices services;
  return &services;
}
