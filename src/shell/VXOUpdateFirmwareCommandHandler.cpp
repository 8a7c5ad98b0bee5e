/*
 * Carries out the unit maintenance commands of the menus: saving snapshots, resetting, erasing
 * stored states and updating firmware. HandleCommand acts on the console window's current box and
 * returns 1 for a command it knows, 0 otherwise. UpdateFirmware goes step by step from choosing a
 * file through loading, checking and confirming to programming, and nothing is sent to the unit
 * before the check and the confirmation have passed. The loaded image belongs to UpdateFirmware,
 * so every exit after a successful load must release it. The adjusters at the end work out the
 * state of the related menu items.
 */
#include "shell/VXOUpdateFirmwareCommandHandler.h"

#include <cstdio>
#include <string>
#include <vector>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMemoryImage.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOSampleRate.h"
#include "boxaccess/VXOTransport.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXStandardDialogs.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Menus.h"
#include "widgets/KDXNewFeedbackWindow.h"
#include "shell/VXODeveloperDump.h"
#include "shell/VxoConsoleMain.h"

VXOChooseFileRefProc gVXOChooseFirmwarePackage = KDXChooseFileRef;

namespace {

constexpr short kFeedbackDialog = 1985;
constexpr UInt32 kPathBytes = 1024;
// Both are compared in sObjectFilter with the file's bytes 12 to 15 and 16 to 19, read high byte
// first.
constexpr UInt32 kPackageMarker = 0xFFFFFFFF;
constexpr UInt32 kPackageSignature = 0x995566AA;

const char kInstallWarning[] =
    "Disconnect or turn off all speakers and headphones connected to your unit before continuing with the "
    "firmware update. During the firmware update, the unit may emit loud noises that could damage transducers.";
const char kRebootNotice[] =
    "The new firmware has been loaded into the unit, but it must be rebooted to complete the process.\n\n"
    "Power down the unit for about 30 seconds and then repower the unit to complete the firmware update process.";

// A question in the yes/no dialog: true for its OK button.
bool Ask(const char* text, const char* ok, const char* cancel) {
  dprintf_level(0, "VXOUpdateFirmware: asking \"%s\"\n", text);
  return KDXAskYesNo(text, ok, cancel);
}

// A notice in the yes/no dialog with only an "Ok" button.
void Tell(const char* text) {
  dprintf_level(0, "VXOUpdateFirmware: telling \"%s\"\n", text);
  KDXYesNoDialog dialog{KDXString(text)};
  dialog.SetOkButtonText(KDXString("Ok"));
  dialog.HideCancel();
  dialog.PresentDialog();
}

// The current box number: the console window's, else fallback.
UInt32 CurrentBox(KDXVXOConsoleWindow* window, UInt32 fallback) {
  return window != nullptr ? window->QueryCurrentBoxID() : fallback;
}

// Carries the programming's steps to the open feedback window, and notes
// whether the package area was programmed: only then is the firmware new.
class FirmwareFeedback : public VXOProgramFeedback {
 public:
  // There may be no feedback window, since UpdateFirmware makes one only when the console window
  // exists; the steps are then dropped, but PackageProgrammed still counts.
  void SetStepText(const char* text) override {
    if (gNewFeedback) gNewFeedback->SetStepText(KDXString(text));
  }
  void Advance() override {
    if (gNewFeedback) gNewFeedback->BumpProgressValue(1);
  }
  void PackageProgrammed() override { fProgrammed = true; }
  bool fProgrammed = false;
};


}  // namespace

VXOUpdateFirmwareCommandHandler::VXOUpdateFirmwareCommandHandler() {
  // The adjusters are handed to the menu manager and no pointer is kept here. gMenuManager must
  // exist before this object is made.
  gMenuManager->InstallMenuAdjuster(new KDXVXORebootItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXVXORebootAllItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXVXOEraseStatesItemAdjuster);
}

int VXOUpdateFirmwareCommandHandler::HandleCommand(long command) {
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  // The last character is the slot: 'sSN3' gives slot 3. The command counts as handled even
  // without a console window, when nothing is saved.
  if (command >= 'sSN0' && command <= 'sSN9') {
    const SInt32 slot = SInt32(command - 'sSN0');
    if (window != nullptr) {
      const UInt32 box = window->QueryCurrentBoxID();
      KDXVXOBackingData* unit = window->QueryCurrentBoxConfig();
      // The unit's own save is used only if the box supports the newer persistence and its data is
      // at hand; in all other cases the snapshot call takes the slot.
      if (VXOQuerySupportsNewPersistenceSystem(nullptr, box) && unit != nullptr)
        unit->SavePersistentStateToHardware(slot);
      else
        VXOSavePersistentSnapshot(nullptr, box, UInt32(slot));
    }
    HiliteMenu(0);
    return 1;
  }
  switch (command) {
    case 'uptF':
      UpdateFirmware();
      return 1;
    case 'hRst':
      if (window != nullptr) {
        KDXVXOBackingData* unit = window->QueryCurrentBoxConfig();
        // The same test as in KDXVXORebootItemAdjuster, repeated because the command itself does
        // not depend on the menu item's state.
        if (unit != nullptr && unit->QuerySupportsReset()) VXOResetNthBox(nullptr, window->QueryCurrentBoxID());
      }
      return 1;
    case 'hRsA':
      VXOResetAllBoxes();
      return 1;
    case 'eraS': {
      const UInt32 box = CurrentBox(window, 0);
      // Starts empty so that the question below has a terminated string even if no name is filled
      // in.
      char name[256] = "";
      const SInt32 index = window != nullptr ? window->QueryCurrentBox() : 0;
      // The sign is tested before the conversion, since an index of -1 would turn into a huge
      // unsigned number.
      KDXVXOBackingData* unit =
          gVXOSystemModel != nullptr && index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
      if (unit != nullptr)
        unit->QueryBoxName(name);
      else
        VXOGetBoxName(nullptr, box, name);
      char question[512];
      std::snprintf(question, sizeof question,
                    "Do you really want to erase the boot-state and snapshots from %s? This cannot be undone.", name);
      // OK is the safe answer: only the cancel button, "Yes", erases.
      if (!Ask(question, "No", "Yes")) VXOEraseStateFiles(nullptr, box);
      return 1;
    }
    case 'eraP':
      VXODoErasePersistentStates(CurrentBox(window, 0));
      return 1;
    case 'aRst': {
      const UInt32 box = CurrentBox(window, 0);
      VXOResetNthBoxDACs(nullptr, box);
      VXOResetNthBoxSerialDMA(nullptr, box);
      return 1;
    }
    case 'aRsA':
      // The count is asked again on each pass, and each box has its DACs reset before its serial
      // DMA.
      for (UInt32 box = 0; box < VXOGetNumberOfBoxes(); ++box) {
        VXOResetNthBoxDACs(nullptr, box);
        VXOResetNthBoxSerialDMA(nullptr, box);
      }
      return 1;
    case 'ssBs':
      if (gVXOSystemModel != nullptr) gVXOSystemModel->SavePersistentSystemState(gVXODriverConnection);
      HiliteMenu(0);
      return 1;
    case 'dsPd':
      DumpTRVVXOStripParameters();
      return 1;
    default:
      return 0;
  }
}

void VXOUpdateFirmwareCommandHandler::UpdateFirmware() {
  FSRef chosen{};
  // sObjectFilter only narrows what the chooser shows; the full check of length and checksum
  // follows once the file is loaded.
  if (!gVXOChooseFirmwarePackage(CFSTR("Firmware"), nullptr, sObjectFilter, 0, nullptr, &chosen, Point{-1, -1},
                                 nullptr)) {
    HiliteMenu(0);
    return;
  }
  UInt8 path[kPathBytes];
  if (FSRefMakePath(&chosen, path, sizeof path) != noErr) {
    Tell("The firmware package cannot be used: its path is longer than 1024 bytes.");
    HiliteMenu(0);
    return;
  }
  const char* file = reinterpret_cast<const char*>(path);
  VXOMemoryImage image = VXOLoadImageFromBinaryFile(file);
  // No words means that loading failed. From here on, each return has to release the image.
  if (image.words == nullptr) {
    Tell("The firmware package could not be read.");
    HiliteMenu(0);
    return;
  }
  const VXOPackageCheck check = VXOImageCheckPackage(image);
  if (check != kVXOPackageGood) {
    // Logged before the release, because the stated length is read from the image.
    dprintf_level(0, "VXOUpdateFirmware: %s is not a valid package (length %u of %u words, at most %u)\n", file,
                  unsigned(VXOImageStatedLength(image)), unsigned(image.count), unsigned(kVXOPackageMaxWords));
    VXOReleaseMemoryImage(&image);
    if (check == kVXOPackageTooLong) {
      char message[300];
      std::snprintf(message, sizeof message,
                    "The firmware package is too large: it states more than the %u words the unit's package area "
                    "holds. Nothing was sent to the unit.",
                    unsigned(kVXOPackageMaxWords));
      Tell(message);
    } else {
      Tell("The file is not a valid firmware package: its length or checksum is wrong. Nothing was sent to the unit.");
    }
    HiliteMenu(0);
    return;
  }
  // The last point at which the user can back out: past it, programming starts without another
  // question.
  if (!Ask(kInstallWarning, "Install", nullptr)) {
    VXOReleaseMemoryImage(&image);
    HiliteMenu(0);
    return;
  }

  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  // Taken once, so the reset query, the title and the programming all refer to the same box.
  // Without a console window this is box 0.
  const UInt32 box = CurrentBox(window, 0);
  const bool supportsReset = VXOSupportsReset(nullptr, box) != 0;
  KDXNewFeedbackWindow* progress = nullptr;
  if (window != nullptr) {
    char name[256];
    VXOGetBoxName(nullptr, box, name);
    // The version's 32 bits are spread over the low halves of the first two words and split into
    // 10, 10 and 12 bits. Low halves 0x00C0 and 0x500C join to 0x00C0500C, which reads as
    // v.3.5.12; a last part of 7 would show as 07.
    const UInt32 version = (image.words[0] & 0xFFFF) << 16 | (image.words[1] & 0xFFFF);
    char title[400];
    std::snprintf(title, sizeof title, "Updating %s to v.%d.%d.%.2d...", name, int(version >> 22),
                  int((version >> 12) & 0x3FF), int(version & 0xFFF));
    progress = new KDXNewFeedbackWindow(kFeedbackDialog);
    progress->SetFeedbackBounds(KDXRect(100, 100, 420, 150));
    progress->SetFeedbackTitle(KDXString(title));
    progress->SetTimeBounds(KDXRect(12, 275, 310, 22)).SetTimeVisibility(0);
    progress->SetStepBounds(KDXRect(12, 10, 274, 22)).SetStepVisibility(1).SetStepText(KDXString("Writing Firmware..."));
    progress->SetProgressBounds(KDXRect(26, 10, 310, 40)).SetProgressVisibility(1);
    // The stated length is doubled before the division, so 1000 words give 4 + 53 = 57 steps. Each
    // Advance() moves the bar by one.
    progress->SetProgressMax(long(VXOImageStatedLength(image)) * 2 / 500 + 53);  // the words sent
    progress->MakeWindowVisible();
  }
  FirmwareFeedback feedback;
  VXOProgramFeedback* previous = gVXOProgramFeedback;
  // The global points at a local object, so the previous value has to be restored before this
  // function returns.
  gVXOProgramFeedback = &feedback;
  // The image checked above is the one programmed: the file is not read again.
  const OSStatus result = VXODoProgramPackageImage(box, image);
  gVXOProgramFeedback = previous;
  // The progress window goes before a result dialog comes up; without one this deletes null, which
  // does nothing.
  delete progress;

  // The flag decides, not the result code: an error after the package area was written still means
  // that the new firmware is in the unit, and that case gets the reboot notice below.
  if (!feedback.fProgrammed) {
    // Nothing, or only part of the package, reached the flash.
    dprintf_level(0, "VXOUpdateFirmware: programming %s failed (%d)\n", file, int(result));
    char message[300];
    std::snprintf(message, sizeof message,
                  "The firmware update failed (error %d). The new firmware was not loaded into the unit; check its "
                  "connection and try the update again.",
                  int(result));
    Tell(message);
  } else if (!supportsReset || result != 0) {
    // Programmed, but the box did not restart on the new firmware.
    Tell(kRebootNotice);
  }
  VXOReleaseMemoryImage(&image);
  HiliteMenu(0);
}

Boolean VXOUpdateFirmwareCommandHandler::sObjectFilter(AEDesc* item, void*, void*, NavFilterModes filterMode) {
  // True keeps an item in the chooser. Only mode 0, the browser list of Navigation Services, is
  // filtered, and whatever cannot be examined stays shown.
  if (filterMode != 0) return true;
  if (item == nullptr || item->descriptorType != typeFSS) return true;
  FSSpec spec{};
  if (AEGetDescData(item, &spec, sizeof spec) != noErr) return true;
  std::string path;
  // The path serves only the log lines, so failing to get it does not affect the outcome.
  if (!vxo::carbon::PathOfFSSpec(spec, path)) path = std::string(1, '?');
  SInt16 ref = 0;
  // A folder does not open as a file: it stays shown, as does anything unreadable.
  if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) {
    dprintf_level(0, "Firmware chooser: %s shown (not a readable file)\n", path.c_str());
    return true;
  }
  UInt8 bytes[8];
  SInt32 count = sizeof bytes;
  // Reads bytes 12 to 19, so a file under 20 bytes fails. FSRead puts the number of bytes it read
  // into count, which is checked along with the error.
  const bool read = SetFPos(ref, fsFromStart, 12) == noErr && FSRead(ref, &count, bytes) == noErr && count == 8;
  // Closed before the result is looked at, so neither return below leaves the fork open.
  FSClose(ref);
  if (!read) {
    dprintf_level(0, "Firmware chooser: %s hidden (too short for a package)\n", path.c_str());
    return false;
  }
  // Built high byte first, so the result does not depend on the machine's byte order: 99 55 66 AA
  // becomes 0x995566AA. The casts come before the shifts to keep the top byte out of a signed
  // int's sign bit.
  const UInt32 marker = UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | bytes[3];
  const UInt32 signature = UInt32(bytes[4]) << 24 | UInt32(bytes[5]) << 16 | UInt32(bytes[6]) << 8 | bytes[7];
  const bool offered = marker == kPackageMarker && signature == kPackageSignature;
  dprintf_level(0, "Firmware chooser: %s %s\n", path.c_str(), offered ? "offered" : "hidden (not a firmware package)");
  return offered;
}

bool KDXVXORebootItemAdjuster::GetItemState() {
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  if (window == nullptr) return false;
  // No unit at the selected index: the stand-by data stands for no box.
  if (window->QueryCurrentBoxID() < 0) return false;
  KDXVXOBackingData* unit = window->QueryCurrentBoxConfig();
  // The unit must support a reset, but it is not asked whether it is online.
  return unit != nullptr && unit->QuerySupportsReset();
}

// Follows the window alone, since resetting all boxes does not depend on the selected one.
bool KDXVXORebootAllItemAdjuster::GetItemState() { return QueryVXOConsoleWindow() != nullptr; }

bool KDXVXOEraseStatesItemAdjuster::GetItemState() {
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  if (window == nullptr) return false;
  if (window->QueryCurrentBoxID() < 0) return false;
  KDXVXOBackingData* unit = window->QueryCurrentBoxConfig();
  // Unlike the reboot item, this one asks for a unit that is online and does not look at reset
  // support.
  return unit != nullptr && unit->QueryIsOnline();
}
