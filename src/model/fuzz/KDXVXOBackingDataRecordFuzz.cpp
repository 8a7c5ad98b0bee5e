// libFuzzer entry for the per-box state record, attribute blocks and path
// tuples: any bytes must give a read or a refusal, never a crash, a hang
// or unbounded memory. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/KDXVXOBackingDataRecord.h"
#include "hosting/QVAttributes.h"
#include "model/VXOFactoryTable.h"

namespace {

// Big-endian, signed: 00 00 01 00 gives 256 and FF FF FF FF gives -1. A short read throws, so a
// partly filled buffer is never decoded.
SInt32 Word(QVStream& s) {
  UInt8 b[4];
  if (s.ReadData(b, 4) != 4) throw notEnoughBytes();
  return SInt32(vxo::LoadBE32(b));
}

// Graph and monitor sections as a count and that many bytes.
class Peer : public KDXVXOBackingDataRecordPeer {
 public:
  long hosts = 0;
  static void Section(QVStream& s) {
    SInt32 n = Word(s);
    // Checked before the seek, so a count from the input can move neither backwards nor past the
    // end: 8 with 5 bytes left throws, 0 is an empty section.
    if (n < 0 || n > s.BytesLeft()) throw notEnoughBytes();
    s.Seek(n);
  }
  long QueryNumberOfProcessingHosts() override { return hosts; }
  const char* QueryNthHostDescription(long n) override { return n ? "7k DSP 0" : "DSP 1"; }
  bool WriteNthGraph(long, QVStream& s) override {
    // A zero count with no bytes after it, which Section reads back as an empty section.
    s.WriteAtomBig(SInt32(0));
    return true;
  }
  bool ReadNthGraph(long, QVStream& s, bool) override {
    Section(s);
    return true;
  }
  bool SkipGraph(QVStream& s) override {
    Section(s);
    return true;
  }
  bool HasMonitorController() override { return true; }
  void WriteMonitorSection(QVStream& s) override { s.WriteAtomBig(SInt32(0)); }
  void ReadMonitorSection(QVStream& s, bool) override { Section(s); }
  void ReadFrontPanelPrefsFromHW(KDXFrontPanelSettings& fp) override { fp.valid = 1; }
  void InitFPPrefs(KDXFrontPanelSettings& fp) override { fp.SetDefaults(); }
};

// Appends to the lists, so it expects a fresh state. Each bus gets its tuple and its bitmap at the
// same index.
void Shape(KDXVXOBackingDataState& s, SInt32 type, int busses, int bits, int inputs, int outputs) {
  s.boxType = type;
  for (int b = 0; b < busses; ++b) {
    s.mixBusTuples.push_back(std::make_unique<KDXPortPathTuple>());
    s.mixBitmaps.push_back(std::make_unique<KDXBitVector>(UInt32(bits), 0u));
  }
  for (int i = 0; i < inputs; ++i) s.inputTuples.push_back(std::make_unique<KDXPortPathTuple>());
  for (int o = 0; o < outputs; ++o) s.outputTuples.push_back(std::make_unique<KDXPortPathTuple>());
  s.currentOutputPath.assign(10, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The attribute blocks find their factories in the console's table.
  QVSetAttributeFactoryLookup(VXOFindAttributeFactory);
  if (size < 1) return 0;
  // The selector byte is left out; a one-byte input gives the reader an empty stream.
  std::vector<UInt8> bytes(data + 1, data + size);
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  // The remainder picks the reader, so a first byte of 6 goes to case 2, the attribute blocks.
  switch (data[0] % 4) {
    case 0:
    case 1: {
      KDXVXOBackingDataState state;
      Peer peer;
      if (data[0] % 4 == 0) {
        Shape(state, 8, 16, 54, 18, 10);
      } else {
        Shape(state, 2, 4, 10, 10, 8);
        peer.hosts = 2;
      }
      KDXVXOBackingDataRecord record(state, peer);
      // No catch here: a refusal has to come back as false, and an exception that escapes ends the
      // run. Only a state that was read whole is written out again.
      if (record.ReadDataFromStream(s)) {
        QVMemoryStream out(0);
        record.WriteDataToStream(out);
      }
      break;
    }
    case 2: {
      QVAttributes set;
      try {
        set.ReadFrom(&s);
      } catch (const notEnoughBytes&) {
      }
      break;
    }
    case 3: {
      KDXPortPathTuple t;
      try {
        t.ReadConfigFromStream(s);
      } catch (const notEnoughBytes&) {
      }
      // Starts again at the first byte, on a tuple the stream read may have left partly filled.
      t.ReadConfigFromMemory(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
      break;
    }
  }
  return 0;
}
