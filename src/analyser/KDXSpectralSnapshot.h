// A spectral snapshot: a stored power zororida (one linear power per bin,
// bins 0 to size - 1, bin k at k x rate / (2 x size) Hz) with the sample
// rate of its analysis, a name, comments, a creation time (seconds since
// 1904, local) and a trace colour; its ".snap" file (type 'SSnp', creator
// 'zKlz', every number big-endian) and its text export with A-weighting
// and one-third-octave bands. The snapshot lists own snapshots; zororida
// panels make them. Main thread only.
//
// ".snap": 'SSnp', u16 version 2, s32 size, f32 rate, u32 time stamp,
// three u16 colour components, the name and the comments (u32 length L,
// L bytes of UTF-8, a NUL), size f32 powers, 'pnSS'. Readers skip fields
// they do not know up to the closing 'pnSS'.
#pragma once

#include "framework/KDXMacintoshFile.h"
#include "framework/KDXString.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/QDPorts.h"

class KDXFastOffscreen;

constexpr OSType kKDXSpectralSnapshotFileType = 'SSnp';
constexpr UInt32 kKDXSpectralSnapshotMagic = 'SSnp';
constexpr UInt32 kKDXSpectralSnapshotEndMagic = 'pnSS';
constexpr UInt16 kKDXSpectralSnapshotVersion = 2;
// The most bins a file may hold (a 2^23-point analysis); larger sizes are
// refused before anything is allocated.
constexpr SInt32 kKDXMaxSnapshotBins = SInt32(1) << 22;

// Snapshots made from data so far; each new one takes its colour from it.
extern SInt32 gNumberOfSnapshotsCreated;

class KDXSpectralSnapshot {
 public:
  // Adopts data (size floats, freed with delete[]); copies the name.
  // Dirty and valid, no file, masks 0, colour from the creation count.
  KDXSpectralSnapshot(float* data, long size, float rate, const KDXString& name, unsigned long timeStamp);
  // Reads the ".snap" file; the caller discards the snapshot when it is
  // not valid. An open error is shown in the file-error dialog.
  explicit KDXSpectralSnapshot(FSSpec& spec);
  ~KDXSpectralSnapshot();
  KDXSpectralSnapshot(const KDXSpectralSnapshot&) = delete;
  KDXSpectralSnapshot& operator=(const KDXSpectralSnapshot&) = delete;

  void QueryName(KDXString& name) const { name = fName; }
  void QueryComments(KDXString& comments) const { comments = fComments; }
  // Both mark the snapshot dirty.
  void SetName(KDXString& name);
  void SetComments(KDXString& comments);
  // The panels that show it (not stored, not dirtying).
  unsigned long QueryInstrumentMask() const { return fInstrumentMask; }
  void SetInstrumentMask(unsigned long mask) { fInstrumentMask = UInt32(mask); }
  unsigned long QueryZororidaPanelMask() const { return fZororidaPanelMask; }
  void SetZororidaPanelMask(unsigned long mask) { fZororidaPanelMask = UInt32(mask); }

  float* QueryData() const { return fData; }
  SInt32 QueryDatasize() const { return fSize; }
  // The sample rate of the analysis (the field's name is historical).
  float QueryHertzPerBin() const { return fSampleRate; }
  UInt32 QueryTimestamp() const { return fTimeStamp; }
  const RGBColor& QueryColor() const { return fColor; }
  void SetColor(const RGBColor& color) { fColor = color; }
  SInt32 QueryIsDirty() const { return fDirty; }
  SInt32 QueryIsValid() const { return fValid; }
  SInt32 QueryHasDiskImage() const { return fHasDiskImage; }
  const FSSpec& QueryFile() const { return fFile; }

  // The ".snap" body at the file's position; clears dirty. The first file
  // error of its writes (noErr when all went through).
  OSErr Write(const KDXMacintoshFile& file);
  // Reads a ".snap" body at the position: a file that does not start with
  // 'SSnp' is left unread (position back where it was); a version 0, a
  // short file, a size below 0, above kKDXMaxSnapshotBins or beyond the
  // bytes left, or a string the framework refuses reads nothing into the
  // snapshot and leaves it as it was (not valid when it was not). Then on
  // to just past the next 'pnSS'; clean.
  void Read(const KDXMacintoshFile& file);

  // Saves to the snapshot's file whole (written beside it and exchanged):
  // has disk image and clean afterwards; an error is shown in the
  // file-error dialog and changes nothing (the old file stays).
  void WriteToFile();
  // The text export to the file ExportSnapshot chose; no flag changes.
  void ExportToFile();
  // Without asking when ask is 0 and it has a file; else the put-file
  // dialog. Whether it was written to (or the user chose) a file.
  Boolean SaveSnapshot(int ask);
  // Always asks; whether the user chose a file.
  Boolean ExportSnapshot(int ask);

  // The text export: header lines, then one row per bin or, with 'thrd' /
  // 'octv' on (the default), per one-third-octave band.
  OSErr Export(const KDXMacintoshFile& file);
  // The banded rows of the export (bin units; bandOctaves wide bands,
  // centres from topBin x startFraction up to below topBin; powers
  // divided by divisor).
  void BinData(const KDXMacintoshFile& file, float* data, float bandOctaves, float topBin, float startFraction,
               float divisor);

 private:
  void WriteRow(const KDXMacintoshFile& file, double hz, double unweighted, double weighted, double reference);

  float* fData = nullptr;
  SInt32 fSize = 0;
  float fSampleRate = 0.0f;
  KDXString fName;
  KDXString fComments;
  UInt32 fTimeStamp = 0;
  RGBColor fColor{0, 0, 0};
  SInt32 fDirty = 0;
  SInt32 fValid = 0;
  FSSpec fFile{};
  SInt32 fHasDiskImage = 0;
  UInt32 fInstrumentMask = 0;
  UInt32 fZororidaPanelMask = 0;
  FSSpec fExportFile{};  // the file the last ExportSnapshot chose
};

// The power of a full-scale sine in an analysis of 2 x size points, the
// unit of the export's columns: ((2 x size) / 8192)^2 x 10^0.727 x
// 3145703.424 (about 16,777,134 for size 4096).
float KDXFullScaleSinePower(long size);

// The A-weighting power factor (the square of the amplitude response) at
// hz, about 1 at 1 kHz, 0 at 0 Hz.
float AWeight(float hz);

// The tag image for a trace colour: picture 5501's for a light colour
// (mean component above half), 5500's for a dark one; each drawn once into
// an offscreen of its own that lives to the end of the program. Null when
// the picture cannot be loaded.
KDXFastOffscreen* QueryGlobalTagPixMap(const RGBColor& color);

// The event filter of the snapshots' save and export dialogs: update
// events go to the window manager, every event gives the application
// time; false, so that the dialog handles the event too.
Boolean mySFFilter(void* dialog, EventRecord* event, short* item, void* data);
