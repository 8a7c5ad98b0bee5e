/*
 * Writes one box's state as a tagged, versioned stream record and reads it back. Fields carry no
 * names, so WriteDataToStream and ReadPass have to agree on order and width, and the version
 * number decides which later fields the reader expects. Plug-in graphs, the monitor section and
 * front panel hardware are reached through fPeer. Reading runs ReadPass twice over the same bytes:
 * first into a scratch state with apply false, then, if that succeeds, from the start position
 * into fState with apply true.
 */
#include "model/KDXVXOBackingDataRecord.h"

#include <algorithm>
#include <cstring>

#include "framework/KDXDebug.h"

namespace {
constexpr SInt32 kRecordTag = 'cnsl';
constexpr SInt32 kClosingTag = 'lsnc';
// Above 1, this tells ReadMatrixConfigFromStream that a list of outputs follows the inputs.
constexpr SInt32 kMatrixConfigVersion = 2;
// In bytes: four SInt32 links of 4 bytes each.
constexpr UInt32 kPairLinksLength = 16;

// Reads that fail on a short stream of either kind.
void Need(QVStream& s, long n) {
  // A negative n is refused too. The exception ends the whole pass; ReadDataFromStream catches it
  // and returns false.
  if (n < 0 || n > s.BytesLeft()) throw notEnoughBytes();
}
template <class T>
T Read(QVStream& s) {
  UInt8 bytes[QVAtomCodec<T>::kSize];
  if (s.ReadData(bytes, long(sizeof bytes)) != long(sizeof bytes)) throw notEnoughBytes();
  return QVAtomCodec<T>::Get(bytes);
}
// The check comes before the move, so a damaged length throws here instead of placing the stream
// beyond its end.
void Skip(QVStream& s, long n) {
  Need(s, n);
  s.Seek(n);
}
// A count of items of at least itemSize bytes each, bounded by the bytes left.
SInt32 ReadCount(QVStream& s, long itemSize) {
  // The bytes left are divided, rather than the count multiplied, so a huge count cannot overflow
  // the test. With 40 bytes left and items of 8, a count of 5 passes and 6 throws. This also
  // bounds the loops that run on the count.
  SInt32 n = Read<SInt32>(s);
  if (n < 0 || (itemSize > 0 && n > s.BytesLeft() / itemSize)) throw notEnoughBytes();
  return n;
}
// A stored block length, bounded by the bytes left.
UInt32 ReadLength(QVStream& s) {
  UInt32 n = Read<UInt32>(s);
  if (long(n) > s.BytesLeft()) throw notEnoughBytes();
  return n;
}

// Nothing is reported per value; WriteDataToStream asks a file descriptor stream for its last
// error once, at the end.
template <class T>
void Put(QVStream& s, const T& v) {
  s.WriteAtomBig(v);
}

// Header of a control block as the record stores it: the two bytes after
// the version are written 0 and read over (the marker is set to 1).
void PutHeader(QVStream& s, const KDXConfigBlockHeader& h) {
  Put(s, h.size);
  Put(s, h.version);
  Put(s, UInt16(0));
  Put(s, h.magic);
}
KDXConfigBlockHeader GetHeader(QVStream& s) {
  KDXConfigBlockHeader h;
  h.size = Read<UInt32>(s);
  h.version = Read<UInt16>(s);
  Read<UInt16>(s);
  h.marker = 1;
  h.magic = Read<UInt32>(s);
  return h;
}

void PutInputBlock(QVStream& s, const KDXInputConfigBlock& b) {
  PutHeader(s, b.header);
  Put(s, b.path);
  Put(s, b.gain);
  Put(s, b.windowWord1);
  Put(s, b.windowWord2);
  Put(s, b.windowValue);
  Put(s, b.phantom);
}
// Consumes 44 bytes: a 12-byte header, then 4 + 8 + 4 + 4 + 8 + 4. ReadPass calls this only when
// the stored length equals kStoredSize, so a new field has to change this function, PutInputBlock
// and that size together.
KDXInputConfigBlock GetInputBlock(QVStream& s) {
  KDXInputConfigBlock b;
  b.header = GetHeader(s);
  b.path = Read<SInt32>(s);
  b.gain = Read<Float64>(s);
  b.windowWord1 = Read<SInt32>(s);
  b.windowWord2 = Read<SInt32>(s);
  b.windowValue = Read<Float64>(s);
  b.phantom = Read<SInt32>(s);
  return b;
}
void PutOutputBlock(QVStream& s, const KDXOutputConfigBlock& b) {
  PutHeader(s, b.header);
  Put(s, b.path);
  Put(s, b.gain);
}
// Consumes 24 bytes: the 12-byte header, a 4-byte path and an 8-byte gain.
KDXOutputConfigBlock GetOutputBlock(QVStream& s) {
  KDXOutputConfigBlock b;
  b.header = GetHeader(s);
  b.path = Read<SInt32>(s);
  b.gain = Read<Float64>(s);
  return b;
}

// Box families whose records share their control blocks.
int CompatibilityGroup(SInt32 type) {
  // Types not listed, such as 6 and 9, share group 4 and so count as compatible with each other.
  switch (type) {
    case 0:
    case 1:
      return 0;
    case 2:
    case 3:
      return 1;
    case 4:
    case 5:
      return 2;
    case 8:
      return 3;
    default:
      return 4;
  }
}

bool IsTRV2(SInt32 type) { return type == 2 || type == 3; }

}  // namespace

// Types 2 and 3 match through group 1, while 4 and 8 do not match. ReadPass uses the answer to
// decide whether control blocks, input tuples and output names are taken or only stepped over.
bool KDXVXOBackingDataRecord::BoxTypesCompatible(SInt32 recordType, SInt32 unitType) {
  return recordType == unitType || CompatibilityGroup(recordType) == CompatibilityGroup(unitType);
}

// ---- writing

bool KDXVXOBackingDataRecord::WriteDataToStream(QVStream& s) {
  // A failed graph or stream error makes the result false but does not stop the writing, so the
  // caller has to check the result before relying on the record.
  KDXVXOBackingDataState& st = fState;
  bool complete = true;
  Put(s, kRecordTag);
  // ReadPass compares this number to decide which fields are present. A field added to the record
  // needs a higher version and a matching test there.
  Put(s, kVersion);
  Put(s, st.boxType);
  Put(s, st.uniqueID);
  Put(s, st.cardType);
  Put(s, st.numberOfInputControls);
  Put(s, st.numberOfOutputControls);
  Put(s, st.digitalHeadphoneControl);
  Put(s, st.headphoneChannel);
  Put(s, st.patchbayWidth);
  Put(s, st.numberOfMixes);
  Put(s, st.processingPathsAmongInputs);
  Put(s, SInt32(4));
  Put(s, kPairLinksLength);
  for (SInt32 v : st.inputPairLinks) Put(s, v);
  Put(s, kPairLinksLength);
  for (SInt32 v : st.outputPairLinks) Put(s, v);
  Put(s, SInt32(kKDXControlBlocks));
  for (const KDXInputConfigBlock& b : st.inputBlocks) {
    Put(s, KDXInputConfigBlock::kStoredSize);
    PutInputBlock(s, b);
  }
  Put(s, SInt32(kKDXControlBlocks));
  for (const KDXOutputConfigBlock& b : st.outputBlocks) {
    Put(s, KDXOutputConfigBlock::kStoredSize);
    PutOutputBlock(s, b);
  }
  Put(s, st.headphoneGain);
  Put(s, st.reserved[0]);
  Put(s, st.reserved[1]);
  Put(s, st.wordClockOutputMode);
  Put(s, st.digitalInputSource);
  Put(s, st.digitalInputSRC);
  Put(s, SInt32(kKDXMixes));
  for (long m = 0; m < kKDXMixes; ++m) WriteNthMixToStream(s, m);
  Put(s, KDXPatchbayConfigurationBlock::kStoredSize);
  PutHeader(s, st.patchbay.header);
  for (SInt32 r : st.patchbay.routes) Put(s, r);
  WriteMatrixToStream(s);
  Put(s, st.sampleRate);
  // The count goes ahead of the sections, and the reader expects one graph section for each host
  // counted, even for a host that has no graph.
  long hosts = fPeer.QueryNumberOfProcessingHosts();
  Put(s, SInt32(hosts));
  for (long h = 0; h < hosts; ++h)
    if (!fPeer.WriteNthGraph(h, s)) complete = false;
  if (fPeer.HasMonitorController()) fPeer.WriteMonitorSection(s);
  Put(s, st.firewireReturn);
  Put(s, st.optoSpdifOutput);
  Put(s, st.optoSpdifInput);
  const KDXFrontPanelSettings& fp = st.frontPanel;
  Put(s, fp.hasNewFrontPanel);
  Put(s, fp.normalGainStep);
  Put(s, fp.pushedInGainStep);
  Put(s, fp.links);
  Put(s, fp.brightness);
  Put(s, fp.intensity1);
  Put(s, fp.intensity2);
  Put(s, fp.gainDisplayPersistTime);
  Put(s, fp.clipDisplayPersistTime);
  Put(s, fp.inputClipThreshold);
  Put(s, fp.outputClipThreshold);
  Put(s, fp.valid);
  Put(s, fp.irControlEnabled);
  Put(s, SInt32(kKDXIRCommands));
  for (SInt32 code : fp.irCodes) Put(s, code);
  Put(s, kClosingTag);
  // Other kinds of stream are not asked for errors, so for them only a failed graph makes the
  // result false.
  if (auto* fd = dynamic_cast<QVFDStream*>(&s); fd && fd->QueryLastError() != 0) complete = false;
  return complete;
}

void KDXVXOBackingDataRecord::WriteNthMixToStream(QVStream& s, long m) {
  // Only the header and the input count come from this default block; the mix values come from
  // fState.
  KDXMixConfigBlock block;
  Put(s, KDXMixConfigBlock::kStoredSize);
  Put(s, block.header.size);
  Put(s, block.header.version);
  // The marker stays in the order of the machine the format was made on.
  const char marker[2] = {char(block.header.marker & 0xFF), char(block.header.marker >> 8)};
  // Low byte first, unlike the other fields: a marker of 1 goes out as 01 00.
  s.WriteData(marker, 2);
  Put(s, block.header.magic);
  Put(s, block.inputs);
  // A mix number outside the state still gives a full-size block, filled with gain 1.0, pan 0.5
  // and no mute or solo.
  bool inRange = m >= 0 && m < kKDXMixes;
  for (int i = 0; i < kKDXMixerInputs; ++i) Put(s, inRange ? fState.mixGain[m][i] : 1.0);
  for (int i = 0; i < kKDXMixerInputs; ++i) Put(s, inRange ? fState.mixPan[m][i] : 0.5);
  for (int i = 0; i < kKDXMixerInputs; ++i) Put(s, inRange ? fState.mixMute[m][i] : 0);
  for (int i = 0; i < kKDXMixerInputs; ++i) Put(s, inRange ? fState.mixSolo[m][i] : 0);
  Put(s, inRange ? fState.mixBusMute[m] : 0);
  Put(s, inRange ? fState.mixMasterGain[m] : 1.0);
  Put(s, SInt32(0));
}

void KDXVXOBackingDataRecord::ReadNthMixFromStream(QVStream& s, long m) {
  Need(s, KDXMixConfigBlock::kStoredSize);
  // 16 = 4 size + 2 version + 2 marker + 4 magic + 4 input count.
  Skip(s, 16);  // size, version, marker, magic and count are not tested
  KDXMixConfigBlock block;
  for (auto& v : block.gain) v = Read<Float64>(s);
  for (auto& v : block.pan) v = Read<Float64>(s);
  for (auto& v : block.mute) v = Read<SInt32>(s);
  for (auto& v : block.solo) v = Read<SInt32>(s);
  block.busMute = Read<SInt32>(s);
  block.masterGain = Read<Float64>(s);
  Read<SInt32>(s);
  // The block has been consumed by now, so an out-of-range mix is dropped while the stream stays
  // at the next field.
  if (m < 0 || m >= kKDXMixes) return;
  std::copy(std::begin(block.gain), std::end(block.gain), fState.mixGain[m]);
  std::copy(std::begin(block.pan), std::end(block.pan), fState.mixPan[m]);
  std::copy(std::begin(block.mute), std::end(block.mute), fState.mixMute[m]);
  std::copy(std::begin(block.solo), std::end(block.solo), fState.mixSolo[m]);
  fState.mixBusMute[m] = block.busMute;
  fState.mixMasterGain[m] = block.masterGain;
}

// ---- the routing matrix

long KDXVXOBackingDataRecord::ComputeMatrixConfigLength() const {
  // Has to mirror WriteMatrixConfigToStream byte for byte. The 8 covers the version and the bus
  // count; each bus adds its word count, its bitmap words and its tuple; the two later 4s are the
  // input and output counts. One bus with a two-word bitmap and no inputs or outputs gives 8 + (8
  // + 4 + tuple) + 4 + 4 = 28 + tuple.
  long length = 8;
  for (size_t m = 0; m < fState.mixBusTuples.size(); ++m) {
    const KDXBitVector* bits = m < fState.mixBitmaps.size() ? fState.mixBitmaps[m].get() : nullptr;
    long words = bits ? long(bits->GetLengthInQuanta()) : 0;
    length += 4 * words + 4 + fState.mixBusTuples[m]->QueryConfigLength();
  }
  length += 4;
  for (auto& t : fState.inputTuples) length += t->QueryConfigLength();
  length += 4;
  for (auto& t : fState.outputTuples) length += t->QueryConfigLength();
  return length;
}

void KDXVXOBackingDataRecord::WriteMatrixToStream(QVStream& s) {
  // The stored length is 12 more than the configuration itself and is written twice: ahead of the
  // header and in its size field.
  UInt32 length = UInt32(ComputeMatrixConfigLength() + 12);
  Put(s, length);
  KDXMatrixConfigurationBlock header;
  header.size = length;
  header.marker = 0;
  Put(s, header);
  WriteMatrixConfigToStream(s);
}

void KDXVXOBackingDataRecord::WriteMatrixConfigToStream(QVStream& s) {
  Put(s, kMatrixConfigVersion);
  Put(s, SInt32(fState.mixBusTuples.size()));
  for (size_t m = 0; m < fState.mixBusTuples.size(); ++m) {
    // A bus without a bitmap writes a word count of 0, and its tuple follows as usual.
    const KDXBitVector* bits = m < fState.mixBitmaps.size() ? fState.mixBitmaps[m].get() : nullptr;
    UInt32 words = bits ? bits->GetLengthInQuanta() : 0;
    Put(s, SInt32(words));
    for (UInt32 w = 0; w < words; ++w) Put(s, bits->GetQuanta()[w]);
    fState.mixBusTuples[m]->WriteConfigToStream(s);
  }
  Put(s, SInt32(fState.inputTuples.size()));
  for (auto& t : fState.inputTuples) t->WriteConfigToStream(s);
  Put(s, SInt32(fState.outputTuples.size()));
  for (auto& t : fState.outputTuples) t->WriteConfigToStream(s);
}

// Length and header are read only to get past them; the end of the section is found by parsing the
// counts and tuples inside it.
void KDXVXOBackingDataRecord::ReadMatrixFromStream(QVStream& s, bool incompatible) {
  Read<UInt32>(s);                        // section length
  Read<KDXMatrixConfigurationBlock>(s);   // header
  ReadMatrixConfigFromStream(s, incompatible);
}

void KDXVXOBackingDataRecord::ReadMatrixConfigFromStream(QVStream& s, bool incompatible) {
  KDXVXOBackingDataState& st = fState;
  SInt32 version = Read<SInt32>(s);
  // A mix bus takes at least its word count and a tuple's version word.
  SInt32 storedBusses = ReadCount(s, 8);
  SInt32 boxBusses = SInt32(st.mixBusTuples.size());
  // Busses are taken even when incompatible is set; that flag affects only the inputs and outputs
  // below.
  for (SInt32 m = 0; m < storedBusses; ++m) {
    SInt32 words = ReadCount(s, 4);
    KDXBitVector* bits = m < boxBusses && size_t(m) < st.mixBitmaps.size() ? st.mixBitmaps[m].get() : nullptr;
    if (m < boxBusses) {
      SInt32 own = bits ? SInt32(bits->GetLengthInQuanta()) : 0;
      // With 3 words stored and 2 in the box, two are read and 4 bytes skipped. With 1 stored and
      // 2 in the box, the second word keeps its value.
      SInt32 taken = std::min(words, own);
      for (SInt32 w = 0; w < taken; ++w) bits->GetQuanta()[w] = Read<UInt32>(s);
      Skip(s, 4L * (words - taken));
      st.mixBusTuples[m]->ReadConfigFromStream(s);
    } else {
      // No length is stored ahead of a tuple, so a bus the box lacks has its tuple read into a
      // scratch object to reach the next one.
      Skip(s, 4L * words);
      KDXPortPathTuple scratch;
      scratch.ReadConfigFromStream(s);
    }
  }

  SInt32 storedInputs = ReadCount(s, 4);
  const SInt32 boxInputs = SInt32(st.inputTuples.size());
  const bool trv2 = IsTRV2(st.boxType);
  // consumed counts stored inputs and k counts the box's inputs. They part when stored inputs are
  // dropped, so the loop has to end on consumed.
  for (SInt32 consumed = 0, k = 0; consumed < storedInputs; ++k) {
    if (incompatible || k >= boxInputs) {
      KDXPortPathTuple scratch;
      scratch.ReadConfigFromStream(s);
      ++consumed;
      continue;
    }
    if (trv2 && k == 4 && storedInputs == 12) {
      // The earlier twelve-input layout: stored inputs 4 and 5 are gone.
      for (int drop = 0; drop < 2; ++drop) {
        KDXPortPathTuple scratch;
        scratch.ReadConfigFromStream(s);
      }
      // From here box input k takes stored input k + 2: input 4 gets stored 6, and input 9 gets
      // stored 11, which brings consumed to 12.
      consumed += 2;
    }
    st.inputTuples[k]->ReadConfigFromStream(s);
    ++consumed;
  }

  if (version > 1) {
    SInt32 storedOutputs = ReadCount(s, 4);
    for (SInt32 o = 0; o < storedOutputs; ++o) {
      KDXPortPathTuple scratch;
      scratch.ReadConfigFromStream(s);
      // Only the user name is taken from a stored output; the rest of its tuple is discarded with
      // scratch.
      if (!incompatible && o < SInt32(st.outputTuples.size())) *st.outputTuples[o]->fUserName = *scratch.fUserName;
    }
  }

  // Closes the same gap in the bitmaps and mix values: positions 6 to 11 move to 4 to 9. Going
  // upwards matters, because each source is copied before it is overwritten. The mixes must
  // already have been read, as ReadPass does before the matrix.
  if (trv2 && storedInputs == 12) {
    for (SInt32 m = 0; m < boxBusses; ++m) {
      if (size_t(m) < st.mixBitmaps.size() && st.mixBitmaps[m])
        for (UInt32 i = 4; i <= 9; ++i) st.mixBitmaps[m]->SetBitState(i, st.mixBitmaps[m]->GetBit(i + 2));
      if (m >= kKDXMixes) continue;
      for (int i = 4; i <= 9; ++i) {
        st.mixGain[m][i] = st.mixGain[m][i + 2];
        st.mixPan[m][i] = st.mixPan[m][i + 2];
        st.mixMute[m][i] = st.mixMute[m][i + 2];
        st.mixSolo[m][i] = st.mixSolo[m][i + 2];
      }
    }
  }
}

// ---- reading

bool KDXVXOBackingDataRecord::ReadDataFromStream(QVStream& s) {
  dprintf_level(4, "KDXVXOBackingData[%p]: ReadDataFromStream\n", static_cast<void*>(&fState));
  // Kept for the second pass. On failure the stream is not moved back here, so a caller that wants
  // to try the bytes another way has to reposition it.
  const long start = s.GetPosition();
  Outcome checked;
  {
    KDXVXOBackingDataState scratch(fState);
    // The check shares the real peer, so with apply false ReadPass must not let the peer change
    // hosts, monitor or front panel.
    KDXVXOBackingDataRecord check(scratch, fPeer);
    try {
      checked = check.ReadPass(s, false);
    } catch (...) {
      checked = Outcome::kMalformed;
    }
  }
  // Data that does not start as a record is turned down without a message, unlike a damaged
  // record.
  if (checked == Outcome::kNotARecord) return false;
  if (checked == Outcome::kMalformed) {
    dprintf_level(0, "KDXVXOBackingData[%p]: the box state record is damaged or cut short; nothing was read\n",
                  static_cast<void*>(&fState));
    return false;
  }
  // The same bytes again, now into the box.
  s.SetPosition(start);
  // This pass writes straight into fState, so values read before a failure here stay in place.
  try {
    if (ReadPass(s, true) == Outcome::kRead) return true;
  } catch (...) {
  }
  dprintf_level(0, "KDXVXOBackingData[%p]: the box state record could not be read a second time\n",
                static_cast<void*>(&fState));
  return false;
}

KDXVXOBackingDataRecord::Outcome KDXVXOBackingDataRecord::ReadPass(QVStream& s, bool apply) {
  KDXVXOBackingDataState& st = fState;
  // The length test makes an empty or tiny stream "not a record" instead of letting Read throw and
  // have it reported as damaged.
  if (s.BytesLeft() < 4 || Read<SInt32>(s) != kRecordTag) return Outcome::kNotARecord;
  SInt32 version = Read<SInt32>(s);
  if (version < 1) return Outcome::kNotARecord;
  // These defaults serve older records: version 1 stores no box type, and versions below 5 store
  // no card type.
  SInt32 recordType = st.boxType, recordCardType = 0;
  if (version > 1) {
    recordType = Read<SInt32>(s);
    Read<UInt32>(s);  // unique ID
    if (version > 4) recordCardType = Read<SInt32>(s);
    // The values dropped here describe the box that wrote the record; this box keeps its own.
    Read<SInt32>(s);  // input controls
    Read<SInt32>(s);  // output controls
    Read<bool>(s);    // digital headphone control
    Read<SInt32>(s);  // headphone channel
    Read<SInt32>(s);  // patchbay width
    Read<SInt32>(s);  // mixes
    Read<bool>(s);    // processing paths among the inputs
  }
  const bool compatible = version < 2 || BoxTypesCompatible(recordType, st.boxType);
  Read<SInt32>(s);  // constant 4

  for (SInt32* links : {st.inputPairLinks, st.outputPairLinks}) {
    UInt32 length = ReadLength(s);
    // At most four links are taken and the rest of the block is skipped. A length of 24 reads four
    // and skips 8 bytes; a length of 8 reads two and leaves the other two links as they were.
    UInt32 values = std::min<UInt32>(length / 4, 4);
    for (UInt32 i = 0; i < values; ++i) links[i] = Read<SInt32>(s);
    Skip(s, long(length - 4 * values));
  }

  SInt32 blocks = ReadCount(s, 4);
  for (SInt32 n = 0; n < blocks; ++n) {
    UInt32 length = ReadLength(s);
    // A block that is surplus, from an incompatible box or of another size is stepped over by its
    // own length, so the next block still starts in the right place.
    if (n < kKDXControlBlocks && compatible && length == KDXInputConfigBlock::kStoredSize) {
      st.inputBlocks[n] = GetInputBlock(s);
      st.inputPath[n] = st.inputBlocks[n].path;
    } else {
      Skip(s, length);
    }
  }
  blocks = ReadCount(s, 4);
  for (SInt32 n = 0; n < blocks; ++n) {
    UInt32 length = ReadLength(s);
    if (n < kKDXControlBlocks && compatible && length == KDXOutputConfigBlock::kStoredSize) {
      st.outputBlocks[n] = GetOutputBlock(s);
      st.outputPath[n] = st.outputBlocks[n].path;
      // currentOutputPath may have fewer entries than there are control blocks, hence its own
      // bound.
      if (size_t(n) < st.currentOutputPath.size()) st.currentOutputPath[n] = st.outputBlocks[n].path;
    } else {
      Skip(s, length);
    }
  }

  st.headphoneGain = Read<Float64>(s);
  st.reserved[0] = Read<SInt32>(s);
  st.reserved[1] = Read<SInt32>(s);
  st.wordClockOutputMode = Read<SInt32>(s);
  st.digitalInputSource = Read<SInt32>(s);
  st.digitalInputSRC = Read<SInt32>(s);

  // Mixes are read whatever the record's box; past the 16 a box has they
  // are skipped by their lengths.
  SInt32 mixes = ReadCount(s, 4);
  for (SInt32 m = 0; m < mixes; ++m) {
    UInt32 length = ReadLength(s);
    if (m < kKDXMixes && length == KDXMixConfigBlock::kStoredSize)
      ReadNthMixFromStream(s, m);
    else
      Skip(s, length);
  }

  UInt32 length = ReadLength(s);
  if (length == KDXPatchbayConfigurationBlock::kStoredSize) {
    st.patchbay.header = GetHeader(s);
    for (SInt32& r : st.patchbay.routes) r = Read<SInt32>(s);
  } else {
    Skip(s, length);
  }

  ReadMatrixFromStream(s, !compatible);

  if (version > 1) {
    st.sampleRate = Read<Float64>(s);
    SInt32 sections = ReadCount(s, 1);
    long hosts = fPeer.QueryNumberOfProcessingHosts();
    for (SInt32 h = 0; h < sections; ++h) {
      bool read;
      if (apply && h < hosts) {
        const char* description = fPeer.QueryNthHostDescription(h);
        bool cardHost = description && std::strncmp(description, "7k DSP ", 7) == 0;
        // The last argument is clearAfter: a host whose description starts with "7k DSP " has its
        // graph read and then cleared when the record names a nonzero card type. Records below
        // version 5 leave that type 0, so the graph is kept.
        read = fPeer.ReadNthGraph(h, s, cardHost && recordCardType != 0);
      } else {
        // A host this box does not have, or the check pass: consumed all
        // the same, so that what follows is not read from graph bytes.
        read = fPeer.SkipGraph(s);
      }
      // After a failed graph the start of the next field is unknown, so the pass cannot go on.
      if (!read) return Outcome::kMalformed;
    }
  }
  if (version > 2) fPeer.ReadMonitorSection(s, apply);
  if (version > 3) st.firewireReturn = Read<SInt32>(s);
  if (version > 5) {
    st.optoSpdifOutput = Read<SInt32>(s);
    st.optoSpdifInput = Read<SInt32>(s);
  }

  KDXFrontPanelSettings& fp = st.frontPanel;
  bool settingsDone = false;
  if (version < 7) {
    // Records below version 7 hold no front panel settings. Valid settings already in the state
    // are kept; otherwise the hardware is asked, but only in the applying pass.
    if (fp.valid)
      settingsDone = true;
    else if (apply)
      fPeer.ReadFrontPanelPrefsFromHW(fp);
  } else {
    fp.hasNewFrontPanel = Read<SInt32>(s);
    fp.normalGainStep = Read<Float64>(s);
    fp.pushedInGainStep = Read<Float64>(s);
    fp.links = Read<VXOFPLinkFlags>(s);
    fp.brightness = Read<UInt32>(s);
    fp.intensity1 = Read<Float64>(s);
    fp.intensity2 = Read<Float64>(s);
    fp.gainDisplayPersistTime = Read<Float64>(s);
    fp.clipDisplayPersistTime = Read<Float64>(s);
    fp.inputClipThreshold = Read<Float64>(s);
    fp.outputClipThreshold = Read<Float64>(s);
    // Version 7 has no stored valid word, so validity is judged from the gain steps: if either is
    // 0 the hardware is asked, and if both are nonzero the settings count as valid.
    if (version == 7) {
      if (fp.normalGainStep == 0.0 || fp.pushedInGainStep == 0.0) {
        if (apply) fPeer.ReadFrontPanelPrefsFromHW(fp);
      } else {
        fp.valid = 1;
      }
    } else {
      fp.valid = Read<SInt32>(s);
      if (fp.normalGainStep == 0.0 || !fp.valid) {
        // InitFPPrefs also sends the intensities to the box, so the check pass sets only the
        // defaults.
        if (apply)
          fPeer.InitFPPrefs(fp);
        else
          fp.SetDefaults();
      }
    }
  }
  if (!settingsDone) {
    // Read after the defaults may have been set, so the stored value replaces the default one.
    if (version > 8) fp.irControlEnabled = Read<SInt32>(s);
    if (version > 9) {
      SInt32 codes = ReadCount(s, 4);
      for (SInt32 c = 0; c < codes; ++c) {
        SInt32 code = Read<SInt32>(s);
        // Codes beyond the table are still read, which leaves the stream at the closing tag.
        if (c < kKDXIRCommands) fp.irCodes[c] = code;
      }
    }
  }
  // The fields alone are not enough: without the closing tag the record counts as malformed, which
  // in the check pass keeps the applying pass from running.
  return SyncToBig(s, kClosingTag) ? Outcome::kRead : Outcome::kMalformed;
}
