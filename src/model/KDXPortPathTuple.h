// One path of a box's routing matrix (a mix bus, an input, a processing
// path or an output) with its names and link state, and its stored forms:
// the memory forms of the matrix preset blocks (user and factory
// configuration) and the stream form of the per-box state record.
// Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "framework/QVStream.h"
#include "platform/core/CoreTypes.h"

typedef SInt32 KDXAudioPathType;

class KDXPortPathTuple {
 public:
  // Longest name a stored form carries; the writers store no more of a
  // longer name, so that what they write always reads back.
  static constexpr UInt32 kMaxNameLength = 1023;

  KDXPortPathTuple();
  KDXPortPathTuple(SInt32 identifier, SInt32 number, const KDXString& name, int pathSetting,
                   KDXAudioPathType pathType);
  ~KDXPortPathTuple();
  KDXPortPathTuple(const KDXPortPathTuple& other);
  KDXPortPathTuple& operator=(const KDXPortPathTuple& other);

  bool QueryUnderMonitorControl() const { return fUnderMonitorControl; }
  void SetUnderMonitorControl(bool on) { fUnderMonitorControl = on; }

  // Memory forms, big-endian: version 1, link, settings A, B and C, the
  // name length L, the name, then L mod 4 zero bytes. The user form
  // carries the link and the user name, the factory form the factory link
  // and the hardware name. Each writer answers the pointer behind what it
  // wrote; the caller's buffer holds the Query...Length bytes.
  long QueryConfigLength() const;
  char* WriteConfigToMemory(char* memory) const;
  long QueryFactoryConfigLength() const;
  char* WriteFactoryConfigToMemory(char* memory) const;
  // Reads a user form from the length bytes at memory and answers the
  // pointer behind what it consumed: behind the version word, with the
  // tuple unchanged, when the version is below 1. Answers null, the tuple
  // unchanged, when the form runs past length or its name is too long.
  const char* ReadConfigFromMemory(const char* memory, long length);

  // The stream form: the user memory form as atoms.
  void WriteConfigToStream(QVStream& stream) const;
  // Raises notEnoughBytes, the tuple unchanged, when the form runs past
  // the stream's end or its name is longer than kMaxNameLength.
  void ReadConfigFromStream(QVStream& stream);

  SInt32 fIdentifier = 0;
  SInt32 fNumber = 0;
  SInt32 fMatrixPosition = 0;
  SInt32 fControlIndex = -1;
  SInt32 fMonitorPathType = 0;
  SInt32 fCardGraphSource = 0;
  KDXString* fHardwareName;
  KDXString* fUserName;
  SInt32 fLink = 0;
  SInt32 fFactoryLink = 0;
  SInt32 fSettingA = -1;
  SInt32 fPathSetting = 0;
  SInt32 fSettingB = 0;
  SInt32 fMatrixMark = 0;
  SInt32 fSettingC = -1;
  KDXAudioPathType fAudioPathType = 0;

 private:
  bool fUnderMonitorControl = false;
};

// The common header of the console's configuration blocks, as stored:
// size (u32), version (u16), byte-order marker (u16), magic (u32).
struct KDXMatrixConfigurationBlock {
  UInt32 size = 0;
  UInt16 version = 1;
  UInt16 marker = 1;
  UInt32 magic = 'mtrx';
};

template <>
struct QVAtomCodec<KDXMatrixConfigurationBlock> {
  static constexpr size_t kSize = 12;
  static void Put(const KDXMatrixConfigurationBlock& h, UInt8* b) {
    QVAtomCodec<UInt32>::Put(h.size, b);
    QVAtomCodec<UInt16>::Put(h.version, b + 4);
    QVAtomCodec<UInt16>::Put(h.marker, b + 6);
    QVAtomCodec<UInt32>::Put(h.magic, b + 8);
  }
  static KDXMatrixConfigurationBlock Get(const UInt8* b) {
    KDXMatrixConfigurationBlock h;
    h.size = QVAtomCodec<UInt32>::Get(b);
    h.version = QVAtomCodec<UInt16>::Get(b + 4);
    h.marker = QVAtomCodec<UInt16>::Get(b + 6);
    h.magic = QVAtomCodec<UInt32>::Get(b + 8);
    return h;
  }
};
