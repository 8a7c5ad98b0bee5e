/*
 * Runs a sheet that collects a macro's texts, lock choice and target folder and writes them out as
 * a folder of two files. The constructor fills the fields from the window and the preferences.
 * HandleOK first goes through the checks that can refuse the input, then stores the preferences,
 * makes a new identity, locks the graph if asked and calls KDXWriteMacroBundle; it dismisses the
 * sheet only when that succeeds. fTargetFolder may be used only while fTargetValid is true, and
 * code that changes the target has to keep the two in step.
 */
#include "pluginui/KDXSaveMacroSheet.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "framework/KDXFileChoosers.h"
#include "framework/KDXItemName.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TWindManager.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "platform/carbon/Controls.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cf/CFUUID.h"
#include "platform/cocoa/NSAutoreleasePool.h"
#include "pluginui/VXOGraphMacroWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNibName[] = "MixerPaneSheets";
constexpr char kWindowName[] = "SaveMacro";
// Sub-keys under kPrefsKey; changing one loses touch with the values users have already stored.
constexpr UInt32 kAuthorKey = 'AUTH', kCopyrightKey = 'COPY', kProtectKey = 'PROT', kTargetKey = 'targ';

// A missing field or null storage reads as an empty string, because building a std::string from a
// null pointer is undefined.
std::string TextOf(KDXNibTextControl* field) {
  if (field == nullptr) return {};
  KDXString text("");
  field->GetText(text);
  return text.GetStorage() != nullptr ? text.GetStorage() : "";
}

std::string StringPreference(UInt32 subKey) {
  KDXString value("");
  QueryPreference(KDXSaveMacroSheet::kPrefsKey, value, subKey);
  return value.GetStorage() != nullptr ? value.GetStorage() : "";
}

void StorePreference(UInt32 subKey, const std::string& text) {
  KDXString value(text.c_str());
  UpdatePreference(KDXSaveMacroSheet::kPrefsKey, value, subKey);
}

void SetString(CFMutableDictionaryRef dict, const char* key, const std::string& value) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFStringRef v = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
  // CFStringCreateWithCString returns null for bytes that are not valid UTF-8, and the dictionary
  // cannot take a null value. An empty string stands in, so the key is still present.
  if (v == nullptr) v = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  CFDictionarySetValue(dict, k, v);
  // The dictionary was created with the kCFType callbacks and retains both objects, so the local
  // references are given up here.
  CFRelease(v);
  CFRelease(k);
}

void SetInteger(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  CFDictionarySetValue(dict, k, v);
  CFRelease(v);
  CFRelease(k);
}

// The bytes under a temporary name beside the file, then renamed over it,
// so that a reader never meets half a file.
bool WriteAtomically(const fs::path& file, const void* bytes, size_t length, std::string& reason) {
  fs::path temporary = file;
  // "macro.plist" is written as "macro.plist.saving" in the same folder, which keeps the later
  // rename within one volume.
  temporary += ".saving";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(bytes), std::streamsize(length));
    // Closing flushes what is still buffered, so a full disk may show only here. The stream is
    // therefore tested after the close, and that one test covers a failed open, write or flush.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      reason = "\"" + file.filename().string() + "\" could not be written.";
      return false;
    }
  }
  std::error_code ec;
  // The rename replaces an existing file in one step. If it fails, the old file is untouched and
  // only the temporary one is removed.
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    reason = "\"" + file.filename().string() + "\" could not be replaced.";
    return false;
  }
  return true;
}

}  // namespace

bool KDXWriteMacroBundle(const std::string& bundleFolder, const KDXMacroBundleFields& fields,
                         const unsigned char (&uuid)[16], VXOPlugInGraphMacro* graph, std::string& reason) {
  if (graph == nullptr) {
    reason = "There is no graph to save.";
    return false;
  }
  std::error_code ec;
  // The result is not looked at, because a folder that already exists is no failure: saving under
  // the same name reuses it. The is_directory test decides, and it also catches a plain file of
  // that name. Only the last level is created, so the parent must exist.
  fs::create_directory(bundleFolder, ec);
  if (!fs::is_directory(bundleFolder, ec)) {
    reason = "The folder \"" + fs::path(bundleFolder).filename().string() + "\" could not be made.";
    return false;
  }
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SetString(dict, "name", fields.name);
  SetString(dict, "category", fields.category);
  SetString(dict, "author", fields.author);
  SetString(dict, "copyright", fields.copyright);
  SetString(dict, "description", fields.description);
  // The identity is stored as 16 raw bytes of data, not as text.
  CFDataRef id = CFDataCreate(nullptr, uuid, 16);
  CFDictionarySetValue(dict, CFSTR("uuid"), id);
  CFRelease(id);
  SetInteger(dict, "inputs", graph->QueryNumStaticInputs());
  SetInteger(dict, "outputs", graph->QueryNumStaticOutputs());
  CFStringRef error = nullptr;
  CFDataRef list = CFPropertyListCreateData(nullptr, dict, kCFPropertyListBinaryFormat_v1_0, 0, &error);
  CFRelease(dict);
  // An error object belongs to the caller under Core Foundation's rules; the message shown is a
  // fixed one, so it is simply released.
  if (error != nullptr) CFRelease(error);
  if (list == nullptr) {
    reason = "The macro's description could not be made.";
    return false;
  }
  const bool listWritten =
      WriteAtomically(fs::path(bundleFolder) / "macro.plist", CFDataGetBytePtr(list), size_t(CFDataGetLength(list)), reason);
  CFRelease(list);
  if (!listWritten) return false;

  QVMemoryStream stream(4096);
  if (!graph->WriteTo(stream)) {
    reason = "The graph could not be written.";
    return false;
  }
  std::vector<UInt8> bytes(size_t(stream.GetStreamLength()));
  // Writing left the position behind the graph's last byte, so the stream is rewound before its
  // whole length is read back.
  stream.SetPosition(0);
  // data() of an empty vector may be null, so an empty stream skips the read.
  if (!bytes.empty()) stream.ReadData(bytes.data(), long(bytes.size()));
  return WriteAtomically(fs::path(bundleFolder) / "macrofile", bytes.data(), bytes.size(), reason);
}

// ---- the command handler

KDXSaveMacroSheetCommandHandler::KDXSaveMacroSheetCommandHandler(KDXSaveMacroSheet* sheet)
    : KDXSheetCommandHandler(sheet), fSheet(sheet) {}

// 'CTAR' counts as handled even when the chooser was cancelled; the sheet itself shows the
// outcome.
OSStatus KDXSaveMacroSheetCommandHandler::HandleCommand(HICommand& command) {
  if (command.commandID == 'CTAR') {
    fSheet->HandleChooseTargetDir();
    return noErr;
  }
  return KDXSheetCommandHandler::HandleCommand(command);
}

// ---- the sheet

KDXSaveMacroSheet::KDXSaveMacroSheet(VXOGraphMacroWindow* window)
    : KDXSheet(window, kNibName, kWindowName, false, kKDXInFront), fWindow(window) {
  // This early return leaves the control pointers and fHandler null, which is why TextOf,
  // ShowTargetName and HandleOK test for null.
  if (GetWindowRef() == nullptr || window == nullptr) {
    DismissSheet();
    return;
  }
  fName = new KDXNibTextControl(this, 'NAME', 0);
  fCategory = new KDXNibTextControl(this, 'CATE', 0);
  fAuthor = new KDXNibTextControl(this, 'AUTH', 0);
  fCopyright = new KDXNibTextControl(this, 'COPY', 0);
  fDescription = new KDXNibTextControl(this, 'DESC', 0);
  fPassword = new KDXNibTextControl(this, 'PASS', 0);
  fConfirm = new KDXNibTextControl(this, 'PCNF', 0);
  fTarget = new KDXNibTextControl(this, 'TARG', 0);
  fProtect = new KDXNibControl(this, 'PROT', 0);

  KDXString name(""), category("");
  window->QueryCurrentMacroName(name);
  window->QueryCurrentMacroCategory(category);
  fName->SetText(name);
  fCategory->SetText(category);
  fAuthor->SetText(StringPreference(kAuthorKey).c_str());
  fCopyright->SetText(StringPreference(kCopyrightKey).c_str());
  fDescription->SetText("");
  // The password fields show what is typed as asterisks.
  for (KDXNibTextControl* field : {fPassword, fConfirm}) {
    field->SetText("");
    const Boolean masked = true;
    if (field->QueryControlRef() != nullptr)
      SetControlData(field->QueryControlRef(), kControlEntireControl, kControlEditTextPasswordTag, sizeof masked,
                     &masked);
  }
  SInt32 protect = 0;
  QueryPreferenceDefault(kPrefsKey, protect, SInt32(0), kProtectKey);
  fProtect->SetValue(protect != 0 ? 1 : 0);
  fHandler = new KDXSaveMacroSheetCommandHandler(this);
  if (fName->QueryControlRef() != nullptr)
    SetKeyboardFocus(GetWindowRef(), fName->QueryControlRef(), kControlEditTextPart);

  FSSpec stored{};
  // An alias that resolves is not enough: it must also lead to a folder. Otherwise fTargetValid
  // stays false and HandleOK opens the chooser before it saves.
  if (KDXResolveAliasPreference(kPrefsKey, kTargetKey, &stored)) {
    FSSpec inside{};
    bool isFolder = false;
    fTargetValid = FSpCannonicalDirectoryFSSpec(&stored, &inside, &isFolder) == noErr && isFolder;
    if (fTargetValid) {
      fTargetFolder = stored;
      // A record that resolved elsewhere is kept as it resolves now.
      KDXSaveAliasPreference(kPrefsKey, kTargetKey, stored);
    }
  }
  ShowTargetName();
  ShowSheet(window);
}

// After the constructor's early return these pointers are null, and deleting null does nothing.
KDXSaveMacroSheet::~KDXSaveMacroSheet() {
  delete fHandler;
  for (KDXNibTextControl* field : {fName, fCategory, fAuthor, fCopyright, fDescription, fPassword, fConfirm, fTarget})
    delete field;
  delete fProtect;
}

void KDXSaveMacroSheet::ShowTargetName() {
  if (fTarget == nullptr) return;
  std::string name;
  // The name is a Pascal string: byte 0 holds the length and the characters start at byte 1. A
  // length of 5 followed by "Music" gives exactly those five characters, with no terminator
  // needed.
  if (fTargetValid) name.assign(reinterpret_cast<const char*>(fTargetFolder.name + 1), fTargetFolder.name[0]);
  fTarget->SetText(name.c_str());
}

bool KDXSaveMacroSheet::HandleChooseTargetDir() {
  FSRef start;
  FSSpec stored{};
  const bool hasStart = KDXResolveAliasPreference(kPrefsKey, kTargetKey, &stored) && FSpMakeFSRef(&stored, &start) == noErr;
  StandardFileReply reply{};
  KDXChooseFolder(&reply, Point{-1, -1}, hasStart ? &start : nullptr);
  // Cancelling leaves the earlier target, its validity and the stored preference as they were.
  if (!reply.sfGood) return false;
  KDXSaveAliasPreference(kPrefsKey, kTargetKey, reply.sfFile);
  FSSpec inside{};
  bool isFolder = false;
  // The answer is checked anew, so one that is no folder also withdraws a target that was valid
  // before.
  fTargetValid = FSpCannonicalDirectoryFSSpec(&reply.sfFile, &inside, &isFolder) == noErr && isFolder;
  if (fTargetValid) fTargetFolder = reply.sfFile;
  ShowTargetName();
  return fTargetValid;
}

bool KDXSaveMacroSheet::Refuse(const std::string& reason) {
  KDXReportMessage(reason.c_str());
  return false;
}

void KDXSaveMacroSheet::HandleOK() {
  if (fWindow == nullptr) return DismissSheet();
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  // Releases the pool when the function is left, so none of the returns below has to do it.
  struct Drain {
    NSAutoreleasePool* pool;
    ~Drain() { pool->release(); }
  } drain{pool};

  VXOPlugInGraphMacro* graph = fWindow->QueryMacroGraph();
  // The lock is an access right: a graph whose UI is not open to this user
  // is neither saved nor locked anew.
  if (graph == nullptr || !graph->AllowUI()) {
    Refuse("This macro is locked; it cannot be saved.");
    return;
  }
  // A chooser cancelled here returns to the sheet.
  if (!fTargetValid && !HandleChooseTargetDir()) return;

  KDXMacroBundleFields fields{TextOf(fName), TextOf(fCategory), TextOf(fAuthor), TextOf(fCopyright),
                              TextOf(fDescription)};
  // The name becomes the bundle's folder name: one name inside the target.
  if (!KDXIsSafeItemName(fields.name)) {
    Refuse("The macro needs a name that can name a folder (not empty, no \"/\", not starting with \".\").");
    return;
  }
  const bool protect = fProtect != nullptr && fProtect->GetValue() != 0;
  const std::string password = TextOf(fPassword);
  // The empty case comes first because two empty fields would pass the comparison below. Without
  // the lock, whatever stands in the password fields is ignored.
  if (protect && password.empty()) {
    Refuse("Enter the password that locks the macro.");
    return;
  }
  if (protect && password != TextOf(fConfirm)) {
    Refuse("The two passwords differ.");
    return;
  }
  // Stored as soon as the input is accepted, so these choices are remembered even if a later step
  // fails.
  StorePreference(kAuthorKey, fields.author);
  StorePreference(kCopyrightKey, fields.copyright);
  UpdatePreference(kPrefsKey, SInt32(protect ? 1 : 0), kProtectKey);

  unsigned char uuid[16] = {};
  // Each save makes a new identity, also when it writes over a bundle of the same name.
  CFUUIDRef made = CFUUIDCreate(nullptr);
  if (made == nullptr) {
    Refuse("No identity could be made for the macro.");
    return;
  }
  // The bytes are returned by value, so the UUID object can be released before they are copied.
  const CFUUIDBytes b = CFUUIDGetUUIDBytes(made);
  CFRelease(made);
  std::memcpy(uuid, &b, 16);

  std::string folder;
  // The limit counts bytes of folder, separator and name together: 1000 + 1 + 23 is 1024 and
  // passes, one byte more is refused. Clearing fTargetValid makes the next OK ask for a folder
  // again.
  if (!vxo::carbon::PathOfFSSpec(fTargetFolder, folder) || folder.size() + fields.name.size() + 1 > 1024) {
    fTargetValid = false;
    ShowTargetName();
    Refuse("The target folder cannot be found.");
    return;
  }
  // The password is set before the bundle is written, so the graph already carries it when WriteTo
  // runs.
  if (protect) {
    graph->SetPassword(password.c_str());
    // Whoever set the password keeps the window's editor open.
    graph->VerifyPassword(password.c_str());
  }
  std::string reason;
  // On failure the sheet stays open with its fields intact, so the user can change something and
  // press OK again.
  if (!KDXWriteMacroBundle((fs::path(folder) / fields.name).string(), fields, uuid, graph, reason)) {
    Refuse("The macro could not be saved. " + reason);
    return;
  }
  DismissSheet();
}

void KDXSaveMacroSheet::HandleCancel() { DismissSheet(); }
