/*
 * Keeps one stored power curve with its name, comments, time stamp and colour, reads and writes it
 * as a big-endian file body, and exports it as a text table. A snapshot adopts an array or fills
 * itself from a file, and fValid tells whether it holds accepted data. Write and Read must agree
 * on the order of the fields. Export divides the powers by that of a full-scale sine and prints
 * them per bin or, through BinData, per third of an octave.
 */
#include "analyser/KDXSpectralSnapshot.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "analyser/KDXAnalyserFiles.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXAtoms.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXResource.h"
#include "framework/TCursor.h"
#include "framework/TWindManager.h"
#include "platform/carbon/DateTimeUtils.h"
#include "platform/core/ByteOrder.h"

SInt32 gNumberOfSnapshotsCreated = 0;

namespace {

// Busy cursor for a scope.
struct BusyCursor {
  // The destructor ends the busy state, so the early return in Read needs no call of its own.
  BusyCursor() { gCursor.Busy(); }
  ~BusyCursor() { gCursor.Done(); }
};

// The reference level: a power ratio to full scale.
float ReferenceLevel() {
  float r = 1.0f;
  QueryPreferenceDefault<float>('dBuR', r, 1.0f, 0);
  return r;
}

}  // namespace

KDXSpectralSnapshot::KDXSpectralSnapshot(float* data, long size, float rate, const KDXString& name,
                                         unsigned long timeStamp)
    : fData(data),
      fSize(SInt32(size)),
      fSampleRate(rate),
      fName(name),
      fComments(""),
      fTimeStamp(UInt32(timeStamp)),
      fDirty(1),
      fValid(1) {
  // 55 is odd, so m takes 256 different values before it repeats. The second snapshot has m 55,
  // which gives red 14080, green 46848 and blue 51200.
  const UInt32 m = UInt32(gNumberOfSnapshotsCreated) * 55u % 256u;
  fColor = RGBColor{UInt16(m * 256u), UInt16((m + 128u) % 256u * 256u), UInt16((255u - m) * 256u)};
  ++gNumberOfSnapshotsCreated;
}

KDXSpectralSnapshot::KDXSpectralSnapshot(FSSpec& spec) : fName(""), fComments(""), fFile(spec) {
  SInt16 ref = 0;
  if (!KDXOpenSnapshotFile(spec, ref)) return;
  const KDXMacintoshFile file(ref);
  Read(file);
  FSClose(ref);
  // Set even when Read refused the body, so a caller has to ask fValid whether there is data;
  // after a failed open both flags stay 0.
  fHasDiskImage = 1;
  fDirty = 0;
}

KDXSpectralSnapshot::~KDXSpectralSnapshot() { delete[] fData; }

void KDXSpectralSnapshot::SetName(KDXString& name) {
  fName = name;
  fDirty = 1;
}

void KDXSpectralSnapshot::SetComments(KDXString& comments) {
  fComments = comments;
  fDirty = 1;
}

// ---- the ".snap" body

OSErr KDXSpectralSnapshot::Write(const KDXMacintoshFile& file) {
  BusyCursor busy;
  KDXFileErrorCheck check(file);
  WriteAtomBig(file, kKDXSpectralSnapshotMagic), check();
  WriteAtomBig(file, kKDXSpectralSnapshotVersion), check();
  WriteAtomBig(file, fSize), check();
  WriteAtomBig(file, fSampleRate), check();
  WriteAtomBig(file, fTimeStamp), check();
  WriteAtomBig(file, fColor), check();
  fName.Write(file), check();
  fComments.Write(file), check();
  for (SInt32 i = 0; i < fSize && fData != nullptr; ++i) WriteAtomBig(file, fData[i]), check();
  WriteAtomBig(file, kKDXSpectralSnapshotEndMagic), check();
  fDirty = 0;
  return check.Result();
}

void KDXSpectralSnapshot::Read(const KDXMacintoshFile& file) {
  BusyCursor busy;
  const SInt32 start = file.GetPosition();
  UInt8 head[4];
  if (!ReadData(file, head, 4) || vxo::LoadBE32(head) != kKDXSpectralSnapshotMagic) {
    // Not ours: left where it was, unread.
    SetFPos(file.GetRefNum(), fsFromStart, start);
    file.RefreshPosition();
    fDirty = 0;
    return;
  }
  SInt32 end = 0;
  GetEOF(file.GetRefNum(), &end);
  // Every field is read first and taken only when the whole body is there.
  UInt16 version = 0;
  bool ok = (ReadAtomBig(file, version), file.QueryLastError() == noErr) && version >= 1;
  SInt32 size = 0;
  float rate = 0;
  UInt32 stamp = 0;
  RGBColor color{0, 0, 0};
  KDXString name(""), comments("");
  if (ok) {
    ReadAtomBig(file, size);
    ok = file.QueryLastError() == noErr;
    if (ok) ReadAtomBig(file, rate), ok = file.QueryLastError() == noErr;
    if (ok) ReadAtomBig(file, stamp), ok = file.QueryLastError() == noErr;
    if (ok) ReadAtomBig(file, color), ok = file.QueryLastError() == noErr;
    if (ok) ok = name.Read(file) == noErr;
    // Version 1 has no comments field, so comments stays empty and the powers follow the name
    // directly.
    if (ok && version > 1) ok = comments.Read(file) == noErr;
  }
  // The size comes from outside: it must fit the cap and the bytes left.
  const SInt64 left = SInt64(end) - SInt64(file.GetPosition());
  // The cap is tested before the product, which is taken in 64 bits; a size of 1000 needs 4000
  // bytes left. A size of 0 passes and gives an empty array.
  ok = ok && size >= 0 && size <= kKDXMaxSnapshotBins && SInt64(size) * 4 <= left;
  std::unique_ptr<float[]> data;
  if (ok) {
    data.reset(new (std::nothrow) float[size_t(size)]);
    ok = data != nullptr;
  }
  for (SInt32 i = 0; ok && i < size; ++i) ReadAtomBig(file, data[i]), ok = file.QueryLastError() == noErr;
  if (ok) {
    delete[] fData;
    fData = data.release();
    fSize = size;
    fSampleRate = rate;
    fTimeStamp = stamp;
    fColor = color;
    fName = name;
    fComments = comments;
    fValid = 1;
  }
  // Runs after a refused body too. After an accepted one it steps over fields that a later version
  // put between the powers and the closing mark.
  SyncToBig(file, long(kKDXSpectralSnapshotEndMagic));
  fDirty = 0;
}

// ---- files

void KDXSpectralSnapshot::WriteToFile() {
  // Write clears fDirty even when one of its writes failed, so the old value is kept here and put
  // back on an error.
  const SInt32 wasDirty = fDirty;
  const OSErr err = KDXWriteFileSafely(fFile, kKDXSpectralSnapshotFileType, kKDXAnalyserCreator,
                                       [this](const KDXMacintoshFile& file) { return Write(file); });
  if (err != noErr) {
    fDirty = wasDirty;
    KDXReportFileError(err, 0);
    return;
  }
  fHasDiskImage = 1;
  fDirty = 0;
}

void KDXSpectralSnapshot::ExportToFile() {
  const OSErr err = KDXWriteFileSafely(fExportFile, 'TEXT', kKDXAnalyserCreator,
                                       [this](const KDXMacintoshFile& file) { return Export(file); });
  if (err != noErr) KDXReportFileError(err, 0);
}

Boolean KDXSpectralSnapshot::SaveSnapshot(int ask) {
  if (ask == 0 && fHasDiskImage) {
    WriteToFile();
    return 1;
  }
  FSSpec chosen{};
  if (!KDXAskForSnapshotFile("Save the spectral snapshot '%s' as:", "%s.snap", fName, 4000,
                             reinterpret_cast<void*>(mySFFilter), &chosen))
    return 0;
  fFile = chosen;
  WriteToFile();
  return 1;
}

Boolean KDXSpectralSnapshot::ExportSnapshot(int) {
  FSSpec chosen{};
  if (!KDXAskForSnapshotFile("Export the spectral snapshot '%s' as:", "%s.txt", fName, 4000,
                             reinterpret_cast<void*>(mySFFilter), &chosen))
    return 0;
  fExportFile = chosen;
  ExportToFile();
  return 1;
}

// ---- the text export

namespace {

// One formatted line through the file atoms.
void Line(const KDXMacintoshFile& file, KDXFileErrorCheck& check, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The first pass measures the text, the second formats it. A va_list can't be read twice, hence
// the copy made before the first pass. The file gets n bytes, without the terminating NUL.
void Line(const KDXMacintoshFile& file, KDXFileErrorCheck& check, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::string text(size_t(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    WriteData(file, text.data(), n), check();
  }
  va_end(again);
}

void TextOf(const KDXString& s, std::string& out) { out = s.GetStorage() ? s.GetStorage() : ""; }

}  // namespace

// Gives each power linear and then in dB, against full scale and then against the reference. An
// unweighted 0.5 with reference 0.25 prints 0.5, -3.0103, 2 and 3.0103 in its four columns; a
// power of 0 prints -inf as its dB value. Write errors are left to the caller's check.
void KDXSpectralSnapshot::WriteRow(const KDXMacintoshFile& file, double hz, double unweighted, double weighted,
                                   double reference) {
  char buffer[512];
  const float u = float(unweighted), a = float(weighted);
  const float ur = float(u / reference), ar = float(a / reference);
  const int n = std::snprintf(buffer, sizeof buffer, "%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\n", hz, double(u),
                              10.0 * std::log10(double(u)), double(a), 10.0 * std::log10(double(a)), double(ur),
                              10.0 * std::log10(double(ur)), double(ar), 10.0 * std::log10(double(ar)));
  if (n > 0) WriteData(file, buffer, n);
}

OSErr KDXSpectralSnapshot::Export(const KDXMacintoshFile& file) {
  BusyCursor busy;
  KDXFileErrorCheck check(file);
  const float fullScale = KDXFullScaleSinePower(fSize);
  const float reference = ReferenceLevel();
  Line(file, check, "Zerkalyzer Spectral Snapshot Data\n");
  std::string name, comments;
  TextOf(fName, name);
  TextOf(fComments, comments);
  Line(file, check, "Name:\t%s\n", name.c_str());
  Line(file, check, "Comments:\t%s\n", comments.c_str());
  Line(file, check, "SR:\t%f\n", double(fSampleRate));
  // The export's own date and time; the snapshot keeps its time stamp.
  unsigned long now = 0;
  GetDateTime(&now);
  Str255 date, time;
  DateString(now, longDate, date, nullptr);
  TimeString(now, true, time, nullptr);
  // A Str255 holds its length in byte 0 and has no terminating NUL, so the precision bounds each
  // text.
  Line(file, check, "TimeStamp:\t%.*s %.*s\n", int(date[0]), reinterpret_cast<const char*>(date + 1), int(time[0]),
       reinterpret_cast<const char*>(time + 1));
  // A reference of 1 is 0 dB, not "-0" (adding zero turns -0 into +0).
  Line(file, check, "Ref Level (FS):\t%g\n", -10.0 * std::log10(double(reference)) + 0.0);
  Line(file, check, "\tUnweighted\tUnweighted\tA-Weighted\tA-Weighted\tUnweighted (rel)\tUnweighted (rel)"
                    "\tA-Weighted (rel)\tA-Weighted (rel)\n");
  Line(file, check, "Frequency\tPower(Linear)\tPower(dB)\tPower(Linear)\tPower(dB)\tPower(Linear)\tPower(dB)"
                    "\tPower(Linear)\tPower(dB)\n");
  int thirds = 1;
  QueryPreferenceDefault<int>('thrd', thirds, 1, 'octv');
  if (fData != nullptr) {
    if (thirds != 0) {
      // The start fraction puts the first centre at size x 7.8125 / rate bins, which is 3.90625 Hz
      // whatever the size and rate; 24 bands further up lies 1000 Hz.
      BinData(file, fData, 1.0f / 3.0f, float(fSize), 7.8125f / fSampleRate, fullScale);
      check();
    } else {
      // Rows start at bin 1, so the DC power gets none.
      for (SInt32 k = 1; k < fSize; ++k) {
        const double hz = double(k) * fSampleRate / (2.0 * fSize);
        const float u = fData[k] / fullScale;
        const float a = AWeight(float(hz)) * fData[k] / fullScale;
        WriteRow(file, hz, u, a, reference), check();
      }
    }
  }
  return check.Result();
}

void KDXSpectralSnapshot::BinData(const KDXMacintoshFile& file, float* data, float a, float top, float start,
                                  float divisor) {
  const double reference = ReferenceLevel();
  const float r = std::pow(2.0f, a);
  float c = top * start;
  // The edges lie half a band below and above the centre: for a third of an octave l is about
  // 0.891 c and u about 1.122 c.
  float l = c * std::pow(2.0f, -a / 2);
  float u = l * r;
  const double binHz = double(fSampleRate) / (2.0 * fSize);
  // Bands that would never reach the top (no width, a centre at 0 or
  // below, numbers that are not finite) give no rows.
  if (data == nullptr || fSize <= 0 || !(r > 1.0f) || !(c > 0.0f) || !std::isfinite(c) || !std::isfinite(top) ||
      !std::isfinite(binHz))
    return;
  KDXFileErrorCheck check(file);
  while (c < top) {
    const long i = long(l), j = long(u);
    double sumU = 0, sumA = 0;
    // A band that lies within one bin takes that bin's whole power. With size 4096 and rate 44100
    // the first band runs from about 0.65 to 0.81 and reads bin 0.
    if (i == j) {
      if (i >= 0 && i < fSize) {
        sumU = data[i];
        sumA = double(AWeight(float(c * binHz))) * data[i];
      }
    } else {
      // Both edge bins count whole: edges 10.4 and 13.1 sum bins 10 to 13, and bin 13 also starts
      // the next band.
      for (long k = i < 0 ? 0 : i; k <= u && k < fSize; ++k) {
        sumU += data[k];
        sumA += double(AWeight(float(k * binHz))) * data[k];
      }
    }
    WriteRow(file, c * binHz, float(sumU) / divisor, float(sumA) / divisor, reference), check();
    c *= r;
    l = u;
    // The next band begins at this one's upper edge, so no bin between them is skipped, and no
    // band reaches past top.
    u = std::min(top, u * r);
  }
  // The caller reads the file's last error.
  if (check.Result() != noErr) file.SetLastError(check.Result());
}

// The power grows with the square of the analysis length, so size 8192 gives four times the value
// of size 4096.
float KDXFullScaleSinePower(long size) {
  return float(std::pow(double(2 * SInt64(size)) / 8192.0, 2) * std::pow(10.0, 0.727) * 3145703.424);
}

float AWeight(float hz) {
  const double f2 = double(hz) * double(hz);
  const double amplitude = std::pow(10.0, 0.1) * 148840000.0 * f2 * f2 /
                           ((f2 + 424.36) * (f2 + 148840000.0) * std::sqrt((f2 + 11599.29) * (f2 + 544496.41)));
  return float(amplitude * amplitude);
}

// ---- tags and the dialog filter

KDXFastOffscreen* QueryGlobalTagPixMap(const RGBColor& color) {
  // tried is set before loading, so a picture that failed to load isn't looked for again and its
  // image stays null.
  struct Tag {
    KDXFastOffscreen* image = nullptr;
    bool tried = false;
  };
  static Tag tags[2];
  auto load = [](Tag& tag, ResID id) {
    if (tag.tried) return;
    tag.tried = true;
    KDXPictureResource picture(id);
    KDXRect bounds;
    picture.QueryBounds(bounds);
    if (!picture.DoLoad() || bounds.IsEmpty()) return;
    const KDXRect own(0, 0, bounds.Width(), bounds.Height());
    tag.image = new KDXFastOffscreen(own, own, 0);
    tag.image->SetFlushThrough(false);
    tag.image->Focus();
    picture.Draw(own);
    tag.image->Unfocus();
    tag.image->SetTransparent(1);
  };
  load(tags[0], 5500);
  load(tags[1], 5501);
  // 196605 is 3 x 65535, so white gives 1. The first snapshot's components sum to 98048, about
  // 0.499, and take the dark tag; the second's sum to 112128, about 0.57, and take the light one.
  const double brightness = (double(color.red) + color.green + color.blue) / 196605.0;
  return tags[brightness > 0.5 ? 1 : 0].image;
}

// The dialog runs its own event loop, so updates of the program's windows are passed on from here.
// A null event still gives the application time.
Boolean mySFFilter(void*, EventRecord* event, short*, void*) {
  if (event != nullptr && event->what == updateEvt) gWindowServer.HandleEvent(*event);
  GiveApplicationTime();
  return false;
}
