// What the analyser's snapshot files share: the colour atoms (big-endian
// and in this machine's order), a check that remembers the first failed
// write of a run of file atoms, the safe save (a whole new file written
// beside the old one and exchanged with it), the file-error report, and
// the put-file question with its prompt and default name. Main thread.
#pragma once

#include <functional>

#include "framework/KDXAtoms.h"
#include "framework/KDXString.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/QDPorts.h"

// The analyser's creator code.
constexpr OSType kKDXAnalyserCreator = 'zKlz';

// A colour as three big-endian u16, red first (ReadAtomBig, WriteAtomBig).
template <>
struct QVAtomCodec<RGBColor> {
  static constexpr size_t kSize = 6;
  static void Put(const RGBColor& c, UInt8* b) {
    QVAtomCodec<UInt16>::Put(c.red, b);
    QVAtomCodec<UInt16>::Put(c.green, b + 2);
    QVAtomCodec<UInt16>::Put(c.blue, b + 4);
  }
  static RGBColor Get(const UInt8* b) {
    return RGBColor{QVAtomCodec<UInt16>::Get(b), QVAtomCodec<UInt16>::Get(b + 2), QVAtomCodec<UInt16>::Get(b + 4)};
  }
};

// In this machine's order a colour is its three components each in that
// order, red first (as it lies in memory), not the six bytes reversed.
template <>
RGBColor& ReadAtom<RGBColor>(const KDXMacintoshFile& file, RGBColor& value);
template <>
void WriteAtom<RGBColor>(const KDXMacintoshFile& file, const RGBColor& value);

// Call after every atom operation of a run: keeps the first error the
// file reported (the atoms report none themselves).
class KDXFileErrorCheck {
 public:
  explicit KDXFileErrorCheck(const KDXMacintoshFile& file) : fFile(file) {}
  void operator()() {
    if (fError == noErr) fError = fFile.QueryLastError();
  }
  OSErr Result() const { return fError; }

 private:
  const KDXMacintoshFile& fFile;
  OSErr fError = noErr;
};

// Writes the file named by spec whole: write runs on a new file beside it
// (the name plus ".tmp"), which, written and flushed without an error,
// takes the old file's place in one step (FSpExchangeFiles; where the
// file system cannot exchange, the file is rewritten in place). A new file
// gets type and creator; an existing one keeps its own. On any error the
// old file stays as it was and nothing is left beside it. noErr, the
// first File Manager error, or write's.
OSErr KDXWriteFileSafely(const FSSpec& spec, OSType fileType, OSType creator,
                         const std::function<OSErr(const KDXMacintoshFile&)>& write);

// Opens the data fork of a snapshot's file for reading and writing; an
// error is shown in the file-error dialog and answers false.
bool KDXOpenSnapshotFile(const FSSpec& spec, SInt16& refNum);

// The framework's file-error dialog for the error (and the open file, 0
// for none), posed at once and gone when dismissed.
void KDXReportFileError(OSErr error, SInt16 fileRefNum);

// The put-file question of a snapshot: the prompt and default name are
// the formats with the snapshot's name in place of "%s" (each cut to 255
// bytes), asked through CustomPutFile at the default position, the
// application's hide and show hooks around it when set. True with the
// chosen file when the user confirmed.
bool KDXAskForSnapshotFile(const char* promptFormat, const char* defaultNameFormat, const KDXString& name,
                           short dialogID, void* eventFilter, FSSpec* chosen);
