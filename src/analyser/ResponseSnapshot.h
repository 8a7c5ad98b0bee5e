// A transfer-function snapshot: a stored response (per frequency point a
// magnitude as a power ratio, a phase in radians and two fade weights)
// with how the transfer-function window draws it, a name, a comment and a
// time stamp, and its ".tfm" file (type 'tfmF', creator 'zKlz').
//
// ".tfm" numbers are in the writer's byte order (this machine's when we
// write), the string lengths always big-endian: u32 'tfmF', s32 version 2,
// u32 time stamp, s32 N, f32 hertz per bin, three u16 colour components,
// s32 invert, smooth, visible, s16 fade mode, then P = N/2 + 1 f32 each of
// magnitude, phase, fade 1, fade 2, the name and the comment (u32 length L,
// L bytes of UTF-8, a NUL), and in version 2 the f32 offset. A reader
// recognises the other order by the reversed magic. Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/QDPorts.h"

constexpr OSType kResponseSnapshotFileType = 'tfmF';
constexpr UInt32 kResponseSnapshotMagic = 0x74666D46;          // 'tfmF'
constexpr UInt32 kResponseSnapshotSwappedMagic = 0x466D6674;   // the same bytes reversed
constexpr SInt32 kResponseSnapshotVersion = 2;

// Byte order reversed in place: a 32-bit value, or each component of a colour.
void QVSwap(SInt32& value);
void QVSwap(UInt32& value);
void QVSwap(RGBColor& color);

class ResponseSnapshot {
 public:
  // Empty strings, no arrays, N 0, flags 0, fade mode 1, offset 1.0, dirty.
  ResponseSnapshot();
  // Reads the file; the caller discards the record when it is not valid.
  explicit ResponseSnapshot(FSSpec& spec);
  ~ResponseSnapshot();
  ResponseSnapshot(const ResponseSnapshot&) = delete;
  ResponseSnapshot& operator=(const ResponseSnapshot&) = delete;

  SInt32 QueryIsValid() const { return fIsValid; }
  SInt32 QueryIsDirty() const { return fDirty; }
  SInt32 QueryHasDiskImage() const { return fHasDiskImage; }
  // Points in every array: N/2 + 1 (0 without arrays).
  long QueryPointCount() const { return fMagnitude != nullptr && fFFTSize >= 0 ? fFFTSize / 2 + 1 : 0; }
  // Makes the four arrays for N, zeroed (the old ones go); false, and no
  // arrays, for a negative N or no memory.
  bool AllocateArrays(long n);

  // Reads a ".tfm" file of either byte order: valid, clean, with that file
  // as its own, only when the whole record was there. An open error is
  // shown in the file-error dialog; a magic or version it does not know,
  // a negative N, arrays or strings longer than the bytes left give an
  // invalid record without a dialog (nothing allocated for them).
  void ReadFromFile(FSSpec& spec);
  // Saves to fFile whole (written beside it and exchanged); with a disk
  // image and clean afterwards. An error is shown in the file-error dialog;
  // the old file and the flags stay.
  void WriteToFile();
  // Without asking when ask is 0 and it has a file; else the put-file
  // dialog. Whether it was written (the user confirmed).
  Boolean SaveSnapshot(int ask);

  // ---- fields
  UInt32 fTimeStamp = 0;
  KDXString fName;
  KDXString fComment;
  SInt32 fFFTSize = 0;
  float* fMagnitude = nullptr;
  float* fPhase = nullptr;
  float* fFadeData1 = nullptr;
  float* fFadeData2 = nullptr;
  float fHertzPerBin = 0.0f;
  RGBColor fColor{0, 0, 0};
  SInt32 fInvert = 0;
  SInt32 fSmooth = 0;
  SInt32 fVisible = 0;
  SInt32 fFadeMode = 1;
  float fFunctionOffset = 1.0f;
  SInt32 fListIndex = 0;
  void* fOwnerList = nullptr;  // the overlay list that holds it
  SInt32 fHasDiskImage = 0;
  SInt32 fIsValid = 0;
  FSSpec fFile{};
  SInt32 fDirty = 1;

 private:
  void FreeArrays();
};
