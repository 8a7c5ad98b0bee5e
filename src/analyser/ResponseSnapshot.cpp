/*
 * Loads a transfer-function record from a file in either byte order and saves it in the machine's
 * own. Reading gathers header, arrays and strings in locals and hands them to the fields once all
 * are there, so a failed read leaves the record as it was. Writing sends the fields out in the
 * same order through a callback. The record owns its four arrays and fFFTSize gives their length,
 * so the two have to change together.
 */
#include "analyser/ResponseSnapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "analyser/KDXAnalyserFiles.h"
#include "framework/KDXAtoms.h"

void QVSwap(SInt32& value) { value = SInt32(__builtin_bswap32(UInt32(value))); }
void QVSwap(UInt32& value) { value = __builtin_bswap32(value); }
void QVSwap(RGBColor& color) {
  color.red = __builtin_bswap16(color.red);
  color.green = __builtin_bswap16(color.green);
  color.blue = __builtin_bswap16(color.blue);
}

namespace {

// Reverses the bytes as integers: a reversed float can be a signalling NaN pattern, which a copy
// through a float register might alter.
void SwapFloats(float* values, long n) {
  for (long i = 0; i < n; ++i) {
    UInt32 bits;
    std::memcpy(&bits, &values[i], 4);
    QVSwap(bits);
    std::memcpy(&values[i], &bits, 4);
  }
}

}  // namespace

ResponseSnapshot::ResponseSnapshot() : fName(""), fComment("") {}

ResponseSnapshot::ResponseSnapshot(FSSpec& spec) : fName(""), fComment("") { ReadFromFile(spec); }

ResponseSnapshot::~ResponseSnapshot() { FreeArrays(); }

// Leaves null pointers, so a second call does nothing and QueryPointCount() answers 0 although
// fFFTSize keeps its old value.
void ResponseSnapshot::FreeArrays() {
  for (float** p : {&fMagnitude, &fPhase, &fFadeData1, &fFadeData2}) {
    delete[] *p;
    *p = nullptr;
  }
}

bool ResponseSnapshot::AllocateArrays(long n) {
  FreeArrays();
  if (n < 0) return false;
  // N = 1024 gives 513 points; N = 0 still gives one.
  const size_t points = size_t(n / 2 + 1);
  float** arrays[4] = {&fMagnitude, &fPhase, &fFadeData1, &fFadeData2};
  for (float** p : arrays) {
    *p = new (std::nothrow) float[points];
    if (*p == nullptr) {
      FreeArrays();
      return false;
    }
    std::fill(*p, *p + points, 0.0f);
  }
  fFFTSize = SInt32(n);
  return true;
}

void ResponseSnapshot::ReadFromFile(FSSpec& spec) {
  SInt16 ref = 0;
  if (!KDXOpenSnapshotFile(spec, ref)) return;
  // The file is closed by hand: from here on each way out needs its own FSClose(ref).
  const KDXMacintoshFile file(ref);
  KDXFileErrorCheck check(file);
  UInt32 magic = 0;
  ReadAtom(file, magic), check();
  const bool swap = magic == kResponseSnapshotSwappedMagic;
  SInt32 version = 0;
  if (check.Result() == noErr && (magic == kResponseSnapshotMagic || swap)) ReadAtom(file, version), check();
  if (swap) QVSwap(version);
  if (check.Result() != noErr || (magic != kResponseSnapshotMagic && !swap) || (version != 1 && version != 2)) {
    FSClose(ref);
    return;
  }
  // The header into locals: the record changes only when all of it is there.
  UInt32 stamp = 0;
  SInt32 n = 0, invert = 0, smooth = 0, visible = 0;
  float hertzPerBin = 0;
  RGBColor color{0, 0, 0};
  SInt16 fade = 1;
  ReadAtom(file, stamp), check();
  ReadAtom(file, n), check();
  ReadAtom(file, hertzPerBin), check();
  ReadAtom(file, color), check();
  ReadAtom(file, invert), check();
  ReadAtom(file, smooth), check();
  ReadAtom(file, visible), check();
  ReadAtom(file, fade), check();
  if (swap) {
    QVSwap(stamp), QVSwap(n), QVSwap(invert), QVSwap(smooth), QVSwap(visible), QVSwap(color);
    SwapFloats(&hertzPerBin, 1);
    fade = SInt16(__builtin_bswap16(UInt16(fade)));
  }
  // N comes from outside: the arrays and the two shortest strings must fit
  // in what the file still holds before anything is allocated for them.
  SInt32 end = 0;
  GetEOF(ref, &end);
  const SInt64 left = SInt64(end) - SInt64(file.GetPosition());
  const SInt64 points = SInt64(n) / 2 + 1;
  // Four arrays of 4-byte floats take 16 bytes a point, an empty string 5 (length and NUL), the
  // version 2 offset 4: N = 1024 needs 8208 + 10 + 4 = 8222 bytes. The sum is in 64 bits because
  // the largest N asks for about 17 GB, more than 32 bits can count.
  if (check.Result() != noErr || n < 0 || 16 * points + 2 * 5 + (version == 2 ? 4 : 0) > left) {
    FSClose(ref);
    return;
  }
  std::vector<std::unique_ptr<float[]>> arrays;
  for (int i = 0; i < 4; ++i) {
    // Held by smart pointers, so the early returns below free what was allocated.
    arrays.emplace_back(new (std::nothrow) float[size_t(points)]);
    if (arrays.back() == nullptr) {
      FSClose(ref);
      return;  // no memory: invalid, without arrays
    }
    std::fill(arrays.back().get(), arrays.back().get() + points, 0.0f);
  }
  bool ok = true;
  for (auto& a : arrays) {
    ok = ok && ReadData(file, a.get(), long(points * 4));
    if (ok && swap) SwapFloats(a.get(), long(points));
  }
  KDXString name(""), comment("");
  // The strings are read without regard to swap, since their lengths are big-endian in both kinds
  // of file.
  ok = ok && name.Read(file) == noErr && comment.Read(file) == noErr;
  if (!ok) {
    FSClose(ref);
    return;
  }
  // The record may still hold arrays from an earlier read or from AllocateArrays(). The new ones
  // then pass to the raw pointers, which FreeArrays() deletes.
  FreeArrays();
  fMagnitude = arrays[0].release();
  fPhase = arrays[1].release();
  fFadeData1 = arrays[2].release();
  fFadeData2 = arrays[3].release();
  fTimeStamp = stamp;
  fFFTSize = n;
  fHertzPerBin = hertzPerBin;
  fColor = color;
  fInvert = invert;
  fSmooth = smooth;
  fVisible = visible;
  fFadeMode = fade;
  fName = name;
  fComment = comment;
  fIsValid = 1;
  fHasDiskImage = 1;
  fDirty = 0;
  fFile = spec;
  float offset = 1.0f;
  if (version == 2) {
    // A file cut just before its offset keeps 1.0.
    UInt8 bytes[4];
    // Read into a separate buffer, so a partial read cannot spoil the default.
    if (ReadData(file, bytes, 4)) {
      std::memcpy(&offset, bytes, 4);
      if (swap) SwapFloats(&offset, 1);
    }
  }
  fFunctionOffset = offset;
  FSClose(ref);
}

void ResponseSnapshot::WriteToFile() {
  const OSErr err = KDXWriteFileSafely(fFile, kResponseSnapshotFileType, kKDXAnalyserCreator,
                                       [this](const KDXMacintoshFile& file) {
    KDXFileErrorCheck check(file);
    const SInt32 n = std::max<SInt32>(fFFTSize, 0);
    const long points = long(n / 2 + 1);
    WriteAtom(file, kResponseSnapshotMagic), check();
    WriteAtom(file, kResponseSnapshotVersion), check();
    WriteAtom(file, fTimeStamp), check();
    WriteAtom(file, n), check();
    WriteAtom(file, fHertzPerBin), check();
    WriteAtom(file, fColor), check();
    WriteAtom(file, fInvert), check();
    WriteAtom(file, fSmooth), check();
    WriteAtom(file, fVisible), check();
    // The file has 16 bits for the fade mode: a field value of 65537 comes back as 1.
    WriteAtom(file, SInt16(fFadeMode)), check();
    const std::vector<float> zeros(size_t(points), 0.0f);
    // An array that is there must hold at least this many points, or the write reads past its end;
    // a missing one goes out as zeros to keep the layout.
    for (const float* a : {fMagnitude, fPhase, fFadeData1, fFadeData2})
      WriteData(file, a != nullptr ? a : zeros.data(), points * 4), check();
    fName.Write(file), check();
    fComment.Write(file), check();
    WriteAtom(file, fFunctionOffset), check();
    return check.Result();
  });
  if (err != noErr) {
    KDXReportFileError(err, 0);
    return;
  }
  fHasDiskImage = 1;
  fDirty = 0;
}

Boolean ResponseSnapshot::SaveSnapshot(int ask) {
  if (ask == 0 && fHasDiskImage) {
    WriteToFile();
    return 1;
  }
  FSSpec chosen{};
  if (!KDXAskForSnapshotFile("Save the snapshot '%s' as:", "%s.tfm", fName, 0, nullptr, &chosen)) return 0;
  fFile = chosen;
  WriteToFile();
  return 1;
}
