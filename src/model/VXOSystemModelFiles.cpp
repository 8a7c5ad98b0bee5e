/*
 * Keeps the console's state in files and in the boxes. Each unit's record is built in memory,
 * written to a temporary sibling and renamed over its preferences file, so a failed write leaves
 * the old file standing. An old mixer configuration is read through a descriptor stream into the
 * mixer and its window, with graph changes batched and screen updates paused. The start-up state
 * of an online box is the compressed log of what asserting its state produced. A unit that fails
 * is skipped or reported, and the loops go on.
 */
#include "model/VXOSystemModelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxaccess/KDXHistoQuadCompressor.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOSampleRate.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModel.h"

namespace {

constexpr OSType kCreator = 'vCon';

bool PathOf(const FSSpec& spec, std::string& path) {
  return vxo::carbon::PathOfFSSpec(spec, path) && path.size() < 1024;
}

// The temporary file beside spec.
FSSpec TemporarySibling(const FSSpec& spec) {
  FSSpec temp = spec;
  // name[0] is the length of a Pascal string that holds at most 63 characters. Cutting to 59
  // leaves room for ".tmp": a 62-character name becomes 59 + 4 = 63, a 22-character one 26.
  if (temp.name[0] > 59) temp.name[0] = 59;
  std::memcpy(temp.name + 1 + temp.name[0], ".tmp", 4);
  temp.name[0] = UInt8(temp.name[0] + 4);
  return temp;
}

bool WriteAll(int fd, const UInt8* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    // A short write just advances the loop; a result of 0 counts as failure, since retrying it
    // could spin forever.
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

}  // namespace

OSErr OpenOrCreateFileFD(FSSpec& spec, short& fd, UInt32 fileType, bool truncate) {
  SInt16 ref = 0;
  OSErr err = FSpOpenDF(&spec, fsRdWrPerm, &ref);
  if (err == fnfErr) {
    err = FSpCreate(&spec, kCreator, fileType, smSystemScript);
    if (err == noErr) err = FSpOpenDF(&spec, fsRdWrPerm, &ref);
  }
  if (err != noErr) return err;
  // This first open only proves the file exists, or creates it with its type and creator; the
  // descriptor handed out comes from the POSIX open below.
  FSClose(ref);
  std::string path;
  if (!PathOf(spec, path)) return fnfErr;
  const int d = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
  // The descriptor has to fit a short, so a larger one is closed and refused; fd is set only on
  // success.
  if (d < 0 || d > 0x7FFF) {
    if (d >= 0) ::close(d);
    return fnfErr;
  }
  fd = short(d);
  return noErr;
}

OSErr VXOReplaceFileSafely(const FSSpec& spec, OSType fileType, const void* bytes, size_t length) {
  const FSSpec temp = TemporarySibling(spec);
  std::string path, tempPath;
  if (!PathOf(spec, path) || !PathOf(temp, tempPath)) return fnfErr;
  FSpDelete(&temp);  // left over by a crash
  OSErr err = FSpCreate(&temp, kCreator, fileType, smSystemScript);
  if (err != noErr) return err;
  // Without O_CREAT this opens only the file just created, which already carries its type and
  // creator.
  const int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    FSpDelete(&temp);
    return ioErr;
  }
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, static_cast<const UInt8*>(bytes), length) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; its own failure also keeps the
  // old file in place.
  ok = ::close(fd) == 0 && ok;
  // The type and creator live with the temporary file and move with it.
  if (!ok || ::rename(tempPath.c_str(), path.c_str()) != 0) {
    FSpDelete(&temp);
    // ok still true here means the rename failed; any earlier failure is reported as a full disk.
    return ok ? ioErr : dskFulErr;
  }
  return noErr;
}

// ---- the model's file operations

OSErr VXOSystemModel::BuildModelStateSpec2(UInt32 uid, FSSpec& spec) {
  char name[64];
  // Text starts at name[1] and the length goes into name[0]: uid 0x1a2b gives
  // "VXOConsoleStatev2_1a2b", length 22.
  const int n = std::snprintf(name + 1, sizeof name - 1, "VXOConsoleStatev2_%x", unsigned(uid));
  name[0] = char(n);
  SInt16 volume = 0;
  SInt32 folder = 0;
  OSErr err = FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &volume, &folder);
  if (err != noErr) return err;
  err = FSMakeFSSpec(volume, folder, reinterpret_cast<const unsigned char*>(name), &spec);
  // A file that does not exist yet still yields a usable spec, so a first save succeeds.
  return err == fnfErr ? OSErr(noErr) : err;
}

OSErr VXOSystemModel::OpenOrCreateStateFileFD(FSSpec& spec, short& fd) {
  return OpenOrCreateFileFD(spec, fd, 'cnsl', true);
}

void VXOSystemModel::WriteModelToPrefsFiles() {
  for (KDXVXOBackingData* unit : fUnits) {
    FSSpec spec{};
    if (BuildModelStateSpec2(unit->QueryUniqueID(), spec) != noErr) continue;
    QVMemoryStream record(4096);
    if (!unit->WriteDataToStream(record)) continue;
    // Written whole beside the old file and renamed over it.
    const OSErr err = VXOReplaceFileSafely(spec, 'cnsl', record.GetBuffer(false), size_t(record.GetStreamLength()));
    if (err != noErr)
      dprintf_level(0, "VXOSystemModel: the state file of unit %x could not be written (%d)\n",
                    unsigned(unit->QueryUniqueID()), int(err));
  }
  WritePreferredUnitOrder();
}

SInt16 VXOSystemModel::LoadOldMixerConfigFile(const FSSpec& file) {
  FSSpec spec = file;
  short fd = -1;
  const OSErr err = OpenOrCreateFileFD(spec, fd, 'MXCF', false);
  if (err != noErr) return err;
  QVFDStream stream(fd);
  stream.SetCloseFile(true);
  VXOStateWindowServices& windows = *VXOQueryStateWindowServices();
  SInt16 result = 0;
  KDXDisableScreenUpdates();
  AccumulateChangesForAllGraphs();
  try {
    QVArchiver archiver(false, &stream, true, nullptr);
    LoadMixerConfig(archiver);
    // The view settings follow the mixer in the same archive, so they are read after it, and only
    // when there is a mixer window to take them.
    if (windows.WindowExists(VXOStateWindow::kMixer)) {
      windows.ClearView();
      windows.LoadViewConfig(archiver);
      windows.SyncWithModel(0, false);
    }
  } catch (...) {
    // The header too: the batch and the pause end all the same.
    std::printf("malformed mix config\n");
    windows.SyncWithModel(1, false);
    result = 1;
  }
  FlushChangesForAllGraphs();
  KDXEnableScreenUpdates();
  return result;
}

void VXOSystemModel::SavePersistentSystemState(VXOConnection* connection) {
  for (KDXVXOBackingData* unit : fUnits) {
    if (!unit->QueryIsOnline()) continue;
    const UInt32 box = UInt32(unit->QueryCurrentBoxID());
    VXOEnableLogging(connection, box);
    // Sets the clock source to the value it already has, so that the call falls within the logged
    // span.
    VXOSetClockSourceDirectly(connection, box, VXOGetBoxClockSource(connection, box));
    unit->AssertState(true);
  }
  SaveStateToBoxes(nullptr);  // recorded with the rest
  for (KDXVXOBackingData* unit : fUnits) {
    if (!unit->QueryIsOnline()) continue;
    const UInt32 box = UInt32(unit->QueryCurrentBoxID());
    // Logging ends before the size and data are read, so both describe the same finished log.
    VXODisableLogging(connection, box);
    const UInt32 size = VXOQueryLogSize(connection, box);
    const UInt32* words = VXOQueryLogData(connection, box);
    KDXHistoQuadCompressor image(words ? long(size) : 0, words);
    const OSStatus err =
        VXOSavePersistentFile(connection, box, 0, UInt32(image.QueryCompressedSize()), image.QueryCompressedData());
    if (err != noErr)
      dprintf_level(0, "VXOSystemModel: the start-up state of box %u was not saved (%d)\n", unsigned(box), int(err));
  }
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QueryIsOnline()) unit->AssertState(true);
  SaveStateToBoxes(nullptr);
}
