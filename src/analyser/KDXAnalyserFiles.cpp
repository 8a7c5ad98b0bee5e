/*
 * Saves and opens snapshot files and asks the user where to put them. A save goes through
 * KDXWriteFileSafely, which fills a temporary sibling by way of WriteNamedFile and WriteFork, then
 * exchanges it with the target, so a failure while the sibling is written leaves the old data
 * untouched. The caller's write function does the actual output and gets a fork that is already
 * empty and positioned at its start.
 */
#include "analyser/KDXAnalyserFiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/KDXFileChoosers.h"
#include "framework/KDXStandardDialogs.h"

template <>
RGBColor& ReadAtom<RGBColor>(const KDXMacintoshFile& file, RGBColor& value) {
  UInt8 b[6];
  // The low byte comes first, so 34 12 in hex reads as 0x1234; when ReadData answers false, value
  // keeps what it held.
  if (ReadData(file, b, 6))
    value = RGBColor{UInt16(b[0] | b[1] << 8), UInt16(b[2] | b[3] << 8), UInt16(b[4] | b[5] << 8)};
  return value;
}

template <>
void WriteAtom<RGBColor>(const KDXMacintoshFile& file, const RGBColor& value) {
  const UInt8 b[6] = {UInt8(value.red), UInt8(value.red >> 8), UInt8(value.green), UInt8(value.green >> 8),
                      UInt8(value.blue), UInt8(value.blue >> 8)};
  WriteData(file, b, 6);
}

namespace {

FSSpec TemporarySibling(const FSSpec& spec) {
  FSSpec temp = spec;
  // 59 characters plus the four of ".tmp" make 63, the most an FSSpec name holds; a 61-character
  // name loses its last two here.
  if (temp.name[0] > 59) temp.name[0] = 59;
  std::memcpy(temp.name + 1 + temp.name[0], ".tmp", 4);
  temp.name[0] = UInt8(temp.name[0] + 4);
  return temp;
}

// Empties the open fork, runs write on it, then puts the data on the disk.
OSErr WriteFork(SInt16 ref, const std::function<OSErr(const KDXMacintoshFile&)>& write) {
  OSErr err = SetEOF(ref, 0);
  if (err == noErr) err = SetFPos(ref, fsFromStart, 0);
  if (err != noErr) return err;
  const KDXMacintoshFile file(ref);
  err = write(file);
  if (err == noErr) err = FSFlushFork(ref);
  return err;
}

OSErr WriteNamedFile(const FSSpec& spec, const std::function<OSErr(const KDXMacintoshFile&)>& write) {
  SInt16 ref = 0;
  OSErr err = FSpOpenDF(&spec, fsRdWrPerm, &ref);
  if (err != noErr) return err;
  err = WriteFork(ref, write);
  // Closed even after a failed write, so that the fork does not stay open; the write's error wins
  // over the one from closing.
  const OSErr closed = FSClose(ref);
  return err != noErr ? err : closed;
}

}  // namespace

OSErr KDXWriteFileSafely(const FSSpec& spec, OSType fileType, OSType creator,
                         const std::function<OSErr(const KDXMacintoshFile&)>& write) {
  FInfo info{};
  const bool existed = FSpGetFInfo(&spec, &info) == noErr;
  if (existed && info.fdType != 0) fileType = info.fdType;
  if (existed && info.fdCreator != 0) creator = info.fdCreator;

  const FSSpec temp = TemporarySibling(spec);
  FSpDelete(&temp);  // left over by a crash
  OSErr err = FSpCreate(&temp, creator, fileType, smSystemScript);
  if (err != noErr) return err;
  err = WriteNamedFile(temp, write);
  bool created = false;
  if (err == noErr && !existed) {
    // The exchange needs a file on both sides, so a new target is first made empty; created marks
    // it for removal if a later step fails.
    err = FSpCreate(&spec, creator, fileType, smSystemScript);
    created = err == noErr;
  }
  if (err == noErr) {
    // On paramErr, write runs a second time, so it must be able to produce the whole file again.
    err = FSpExchangeFiles(&temp, &spec);
    // A file system that cannot exchange files: rewrite in place after all.
    if (err == paramErr) err = WriteNamedFile(spec, write);
  }
  // After an exchange this name holds the old contents; after a failed write, whatever got that
  // far.
  FSpDelete(&temp);
  if (err != noErr && created) FSpDelete(&spec);
  return err;
}

bool KDXOpenSnapshotFile(const FSSpec& spec, SInt16& refNum) {
  refNum = 0;
  const OSErr err = FSpOpenDF(&spec, fsRdWrPerm, &refNum);
  if (err == noErr) return true;
  KDXReportFileError(err, refNum);
  return false;
}

void KDXReportFileError(OSErr error, SInt16 fileRefNum) {
  KDXFileErrorDialog dialog(error, fileRefNum, 1, -1);
}

namespace {

void PascalOf(const std::string& text, Str255 out) {
  const size_t n = text.size() > 255 ? 255 : text.size();
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

std::string Formatted(const char* format, const KDXString& name) {
  const char* text = name.GetStorage() ? name.GetStorage() : "";
  // The first call only measures; the second fills the string, the extra byte being the terminator
  // std::string already has room for. A negative answer gives an empty string.
  const int n = std::snprintf(nullptr, 0, format, text);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text);
  return out;
}

}  // namespace

bool KDXAskForSnapshotFile(const char* promptFormat, const char* defaultNameFormat, const KDXString& name,
                           short dialogID, void* eventFilter, FSSpec* chosen) {
  Str255 prompt, defaultName;
  PascalOf(Formatted(promptFormat, name), prompt);
  PascalOf(Formatted(defaultNameFormat, name), defaultName);
  StandardFileReply reply{};
  if (gAutoHideWindowsProc != nullptr) gAutoHideWindowsProc();
  CustomPutFile(prompt, defaultName, &reply, dialogID, Point{-1, -1}, nullptr, eventFilter);
  if (gAutoShowWindowsProc != nullptr) gAutoShowWindowsProc();
  if (!reply.sfGood) return false;
  if (chosen != nullptr) *chosen = reply.sfFile;
  return true;
}
