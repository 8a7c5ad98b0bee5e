/*
 * Runs the system's open, save and folder choosers and hands their results back as classic file
 * replies or as file references. The choosers share one route: options are built, the dialog is
 * created with an event callback, run, read through its reply record and disposed. The open
 * choosers also start at a given or remembered folder and store the parent of the chosen file.
 * Remembered folders and saved files are kept in the application preferences as plain path bytes,
 * which must resolve again before use. The last calls serve code written for the older scrap,
 * folder and Apple event interfaces.
 */
#include "framework/KDXFileChoosers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Memory.h"

namespace {

// The name field of an FSSpec holds a length byte and at most 63 bytes of name.
constexpr size_t kMaxSpecName = 63;
constexpr OSType kUnknownFileType = 0x3F3F3F3F;  // four question marks
// The longest path PathOfRef can return: its buffer less the terminating null.
constexpr size_t kMaxAliasBytes = sizeof(FSRef::hidden) - 1;

// An empty string stands for failure, which includes a path too long for the buffer.
// KDXMakeAliasRecord relies on this to tell that there is nothing to store.
std::string PathOfRef(const FSRef& ref) {
  UInt8 path[sizeof ref.hidden];
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return std::string();
  return reinterpret_cast<const char*>(path);
}

// The sub-key of a key string: FNV-1a of its bytes.
UInt32 SubKeyOf(const std::string& key) {
  // The multiplication wraps modulo 2^32, and the loop reads unsigned bytes so that those above
  // 127 are not sign-extended. For "a" the result is (2166136261 ^ 97) * 16777619 = 0xE40C292C.
  // The value is part of where a folder is stored, so a changed hash would no longer find the
  // folders already saved.
  UInt32 h = 2166136261u;
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return h;
}

// A null key becomes an empty text, which both remembered-folder calls refuse.
std::string KeyText(CFStringRef key) { return key != nullptr ? vxo::cf::UTF8Of(key) : std::string(); }

// Clears the host switch for the life of a dialog and sets it again after.
struct HostSwitchHold {
  // Tied to scope so that the early returns of the choosers set the switch again too. The
  // destructor writes 1 whatever the value was before.
  HostSwitchHold() { gShouldSwitchToHost = 0; }
  ~HostSwitchHold() { gShouldSwitchToHost = 1; }
};

// The dialog's start: in floating app mode the chooser becomes a utility
// window just below the modal panels, kept when the program is suspended,
// so that it stays above the program's floating windows. The folder
// chooser also goes to its start folder.
// The group is the utility windows' own here, so its level goes back when
// the chooser ends.
WindowGroupRef gLiftedGroup = nullptr;
// Has meaning only while gLiftedGroup is not null.
CGWindowLevel gLiftedGroupLevel = 0;

// Acts on two messages: the start raises the window and goes to the start folder, the termination
// puts the group's level back. The data pointer is the start folder or null, and must stay valid
// while the dialog runs.
void ChooserEvents(NavEventCallbackMessage message, NavCBRecPtr params, void* data) {
  // Handled ahead of the params test, since putting the level back needs nothing from the record.
  if (message == kNavCBTerminate && gLiftedGroup != nullptr) {
    SetWindowGroupLevel(gLiftedGroup, gLiftedGroupLevel);
    gLiftedGroup = nullptr;
  }
  if (message != kNavCBStart || params == nullptr) return;
  WindowRef window = params->window;
  if (window != nullptr && gWindowServer.QueryFloatingAppMode()) {
    HIWindowChangeClass(window, kUtilityWindowClass);
    // 0x4000: the attribute the chooser's window keeps in front with.
    ChangeWindowAttributes(window, 0x4000, kWindowHideOnSuspendAttribute);
    WindowGroupRef group = GetWindowGroup(window);
    // The level is read before it is changed below, and only when no group is held. A second start
    // before the termination would otherwise record the raised level as the one to return to.
    if (group != nullptr && gLiftedGroup == nullptr && GetWindowGroupLevel(group, &gLiftedGroupLevel) == noErr)
      gLiftedGroup = group;
    SetWindowGroupLevel(group, CGWindowLevelForKey(kCGModalPanelWindowLevelKey) - 1);
    BringToFront(window);
  }
  const auto* start = static_cast<const FSRef*>(data);
  if (start != nullptr) {
    AEDesc location;
    // The descriptor holds its own copy of the reference, so it is disposed of here whether or not
    // the move succeeded.
    if (AECreateDesc(typeFSRef, start, sizeof *start, &location) == noErr) {
      NavCustomControl(params->context, kNavCtlSetLocation, &location);
      AEDisposeDesc(&location);
    }
  }
}
// The open and save dialogs use this callback because they have no start folder to pass as data.
// The open choosers set their location through OpenAtDefault instead.
void GetFileEvents(NavEventCallbackMessage message, NavCBRecPtr params, void*) {
  ChooserEvents(message, params, nullptr);
}

// Only -1 in both coordinates means no position and keeps the default. A point such as h = -1, v =
// 40 is applied as it stands.
void ApplyWhere(NavDialogCreationOptions& options, Point where) {
  if (where.h != -1 || where.v != -1) options.location = where;
}

// The open dialogs' options: one file, no stationery or previews, no type
// popup, no translation, opening at the default location; at where.
NavDialogCreationOptions OpenFileOptions(Point where) {
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  // With multiple selection off, taking the first item of the reply in FirstRef takes the whole
  // choice.
  options.optionFlags &= ~(kNavAllowStationery | kNavAllowPreviews | kNavAllowMultipleFiles);
  options.optionFlags |= 0x0407;
  ApplyWhere(options, where);
  return options;
}

// Puts the chooser at its default location before it runs.
void SetLocation(NavDialogRef dialog, const FSRef* folder) {
  if (folder == nullptr) return;
  AEDesc location;
  if (AECreateDesc(typeFSRef, folder, sizeof *folder, &location) != noErr) return;
  NavCustomControl(dialog, kNavCtlSetLocation, &location);
  AEDisposeDesc(&location);
}

// The default location of the open choosers: the start folder, else the
// remembered one.
void OpenAtDefault(NavDialogRef dialog, CFStringRef key, FSRef* startFolder) {
  // A given start folder wins, and the preferences are then not read. With neither a start folder
  // nor a usable remembered one, the dialog keeps the location it picks itself.
  if (startFolder != nullptr) return SetLocation(dialog, startFolder);
  FSRef remembered;
  if (key != nullptr && KDXGetFSRefForPreferenceKey(&remembered, key)) SetLocation(dialog, &remembered);
}

// Apple event lists count from 1. Asking for typeFSRef has the item coerced if it is held in
// another form; ref is usable only when this returns true.
bool FirstRef(const AEDescList& selection, FSRef& ref) {
  long count = 0;
  if (AECountItems(&selection, &count) != noErr || count < 1) return false;
  return AEGetNthPtr(&selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr;
}

// Stores the folder that holds the item, not the item, so the next chooser with the same key opens
// beside it. A null key turns remembering off.
void RememberParent(CFStringRef key, const FSRef& item) {
  if (key == nullptr) return;
  FSRef parent;
  if (FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent) == noErr)
    KDXSetFSRefForPreferenceKey(&parent, key);
}

// The object filter of CustomGetFile: folders and items that are neither
// an FSSpec nor an FSRef are shown; a file goes to the caller's filter as
// a classic catalog record.
struct GetFileFilter {
  // The dialog carries a single data pointer, so the caller's procedure and its data travel
  // together.
  KDXFileFilterProc filter;
  void* filterData;
};
// True shows the item. Folders are let through first so that the user can still browse into them,
// whatever the caller's filter would say.
Boolean GetFileObjectFilter(AEDesc* item, void* info, void* data, NavFilterModes) {
  const auto* f = static_cast<const GetFileFilter*>(data);
  const auto* fileInfo = static_cast<const NavFileOrFolderInfo*>(info);
  if (fileInfo != nullptr && fileInfo->isFolder) return true;
  if (item == nullptr || (item->descriptorType != typeFSRef && item->descriptorType != typeFSS)) return true;
  if (f == nullptr || f->filter == nullptr) return true;
  // Both descriptor forms are brought to an FSSpec, because the catalog call below needs volume,
  // parent and name. A file that cannot be converted is hidden.
  FSSpec spec{};
  if (item->descriptorType == typeFSRef) {
    FSRef ref;
    if (AEGetDescData(item, &ref, sizeof ref) != noErr ||
        FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
      return false;
  } else if (AEGetDescData(item, &spec, sizeof spec) != noErr) {
    return false;
  }
  // The catalog record only points at its name, so the name is copied to a writable buffer that
  // lives through the filter call. The filter must not keep that pointer after it returns.
  Str255 name;
  std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = spec.vRefNum;
  pb.hFileInfo.ioDirID = spec.parID;
  if (PBGetCatInfoSync(&pb) != noErr) return false;
  // The call turned ioDirID into the file's; the caller reads the name,
  // the Finder information and the folder.
  return f->filter(&pb, f->filterData);
}

// The FSSpec of name inside the folder ref names (the file need not exist).
OSErr SpecInFolder(const FSRef& folder, const std::string& name, FSSpec* spec) {
  // The limit counts bytes of UTF-8, not characters: 40 letters "é" take 80 bytes and are refused
  // with bdNamErr.
  if (name.size() > kMaxSpecName) return bdNamErr;
  FSCatalogInfo info;
  // The node ID of a folder is the directory ID that FSMakeFSSpec expects as the parent.
  const OSErr err = FSGetCatalogInfo(&folder, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  Str255 pname;
  pname[0] = UInt8(name.size());
  std::memcpy(pname + 1, name.data(), name.size());
  const OSErr made = FSMakeFSSpec(kVXOVolumeRefNum, info.nodeID, pname, spec);
  // For a missing file FSMakeFSSpec still fills in the spec and returns fnfErr. That is the normal
  // case when saving under a new name, so it counts as success.
  return made == fnfErr ? OSErr(noErr) : made;
}

// The first byte of a Pascal string is its length. The caller owns the result and must release it;
// null comes back for a null input or for bytes that are not valid UTF-8.
CFStringRef CFOfPascal(ConstStr255Param p) {
  if (p == nullptr) return nullptr;
  const std::string s(reinterpret_cast<const char*>(p + 1), p[0]);
  return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

// Returning noErr does not mean that a file was chosen: when the dialog gives no valid reply, the
// result is still noErr and sfGood stays false. Callers have to test sfGood.
OSErr RunPut(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply, Point where) {
  if (reply == nullptr) return paramErr;
  *reply = StandardFileReply{};
  HostSwitchHold hold;
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  options.optionFlags &= ~(kNavAllowStationery | kNavAllowPreviews | kNavAllowMultipleFiles);
  options.optionFlags |= kNavPreserveSaveFileExtension;
  ApplyWhere(options, where);
  options.message = CFOfPascal(prompt);
  options.saveFileName = CFOfPascal(defaultName);
  NavDialogRef dialog = nullptr;
  OSStatus err = NavCreatePutFileDialog(&options, '****', '****', GetFileEvents, nullptr, &dialog);
  if (err == noErr) err = NavDialogRun(dialog);
  if (err == noErr) {
    NavReplyRecord nav;
    if (NavDialogGetReply(dialog, &nav) == noErr && nav.validRecord) {
      FSRef folder;
      const std::string name = nav.saveFileName != nullptr ? vxo::cf::UTF8Of(nav.saveFileName) : std::string();
      // In a save dialog the selection is the destination folder; the file's name comes separately
      // in saveFileName.
      if (FirstRef(nav.selection, folder)) {
        // The name as the dialog gave it; a name the FSSpec cannot hold
        // whole is an error here, never a shorter (other) file's name.
        err = SpecInFolder(folder, name, &reply->sfFile);
        if (err == noErr) {
          reply->sfGood = true;
          reply->sfReplacing = nav.replacing;
          reply->sfScript = nav.keyScript;
        }
      }
    }
    NavDisposeReply(&nav);
  }
  if (dialog != nullptr) NavDialogDispose(dialog);
  // The two strings were created here for the options, so they are released on success and failure
  // alike, after the dialog that uses them is gone.
  if (options.message != nullptr) CFRelease(options.message);
  if (options.saveFileName != nullptr) CFRelease(options.saveFileName);
  return OSErr(err);
}

}  // namespace

// ---- alias records

bool KDXMakeAliasRecord(const FSRef& item, std::string& record) {
  // The record is the bare path without a terminator, so its size has to be kept with it.
  record = PathOfRef(item);
  return !record.empty();
}

bool KDXResolveAliasRecord(const void* record, size_t size, FSRef* out) {
  if (record == nullptr || out == nullptr || size == 0 || size > kMaxAliasBytes) return false;
  const std::string path(static_cast<const char*>(record), size);
  // Only absolute paths are accepted. An embedded null is refused because c_str() would end the
  // path there and could name a different item.
  if (path[0] != '/' || path.find('\0') != std::string::npos) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), out, nullptr) == noErr;
}

void KDXSaveAliasPreference(UInt32 key, UInt32 subKey, const FSSpec& file) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  FSRef ref;
  std::string record;
  // The item must exist, since a reference cannot be made otherwise. On a failure here nothing is
  // written and an earlier preference stays in place.
  if (prefs == nullptr || FSpMakeFSRef(&file, &ref) != noErr || !KDXMakeAliasRecord(ref, record)) return;
  prefs->UpdatePreference(key, SInt32(record.size()), record.data(), subKey);
}

// A missing preference and a record that does not resolve both give fnfErr, while a stored length
// of zero or less gives paramErr. The item is not opened.
OSErr GetFSRefForAliasPref(FSRef* out, UInt32 key, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr || out == nullptr || !prefs->QueryHasPreference(key, subKey)) return fnfErr;
  const long length = prefs->QueryPreferenceLength(key, subKey);
  if (length <= 0) return paramErr;
  std::vector<char> record(static_cast<size_t>(length));
  prefs->QueryPreference(key, record.data(), subKey);
  // A record that is well formed but names a gone item is the File Manager's fnfErr.
  if (!KDXResolveAliasRecord(record.data(), record.size(), out)) return fnfErr;
  // Asks for no information; the result only tells whether the catalog still finds the item.
  return FSGetCatalogInfo(out, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
}

bool KDXResolveAliasPreference(UInt32 key, UInt32 subKey, FSSpec* file) {
  FSRef ref;
  if (file == nullptr || GetFSRefForAliasPref(&ref, key, subKey) != noErr) return false;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, file, nullptr) == noErr;
}

// ---- remembered folders

bool KDXGetFSRefForPreferenceKey(FSRef* out, CFStringRef key) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  const std::string text = KeyText(key);
  if (prefs == nullptr || out == nullptr || text.empty()) return false;
  const UInt32 subKey = SubKeyOf(text);
  const SInt32 n = prefs->QueryPreferenceLength(kKDXRememberedFolderKey, subKey);
  // At least one byte is needed, as the key's length is read from bytes[0] below.
  if (n < 1) return false;
  std::vector<char> bytes(static_cast<size_t>(n));
  prefs->QueryPreference(kKDXRememberedFolderKey, bytes.data(), subKey);
  // The record: the key's length (1 byte), the key, the alias record.
  const size_t keyLength = UInt8(bytes[0]);
  // Two keys can hash to the same sub-key, so the stored text must match before the folder is
  // believed. The length test comes first and keeps the string from being built past the end of a
  // damaged record.
  if (1 + keyLength > bytes.size() || std::string(bytes.data() + 1, keyLength) != text) return false;
  FSRef ref;
  // With the key "Open" and the path "/Users" the record has 1 + 4 + 6 = 11 bytes: the path starts
  // at offset 5 and is 11 - 1 - 4 = 6 bytes long.
  if (!KDXResolveAliasRecord(bytes.data() + 1 + keyLength, bytes.size() - 1 - keyLength, &ref)) return false;
  *out = ref;
  return true;
}

void KDXSetFSRefForPreferenceKey(FSRef* folder, CFStringRef key) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  const std::string text = KeyText(key);
  std::string record;
  // The key's length is stored in one byte, hence the limit of 255. A refused save is silent and
  // keeps the folder stored before.
  if (prefs == nullptr || folder == nullptr || text.empty() || text.size() > 255 ||
      !KDXMakeAliasRecord(*folder, record))
    return;
  std::string bytes(1, char(UInt8(text.size())));
  bytes += text;
  bytes += record;
  prefs->UpdatePreference(kKDXRememberedFolderKey, SInt32(bytes.size()), bytes.data(), SubKeyOf(text));
}

// ---- choosers

void (*gAutoHideWindowsProc)() = nullptr;
void (*gAutoShowWindowsProc)() = nullptr;

// The unnamed arguments are ignored, the type list among them, so the caller's filter alone
// decides which files show. True means that the reply holds a file.
bool CustomGetFile(CFStringRef preferenceKey, FSRef* startFolder, KDXFileFilterProc filter, short, OSType*,
                   StandardFileReply* reply, short, Point where, void*, void*, short*, void*, void* filterData) {
  if (reply == nullptr) return false;
  *reply = StandardFileReply{};
  HostSwitchHold hold;
  NavDialogCreationOptions options = OpenFileOptions(where);
  // The dialog gets the address of this local, which therefore has to outlive it; the dialog is
  // disposed of before the function returns.
  GetFileFilter objectFilter{filter, filterData};
  NavDialogRef dialog = nullptr;
  if (NavCreateGetFileDialog(&options, nullptr, GetFileEvents, nullptr, GetFileObjectFilter, &objectFilter,
                             &dialog) != noErr)
    return false;
  OpenAtDefault(dialog, preferenceKey, startFolder);
  bool chosen = false;
  if (NavDialogRun(dialog) == noErr) {
    NavReplyRecord nav;
    FSRef file;
    // The tests run in order, each needing the one before. sfGood is set only after the file has
    // also been converted to an FSSpec.
    if (NavDialogGetReply(dialog, &nav) == noErr && nav.validRecord && FirstRef(nav.selection, file) &&
        FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &reply->sfFile, nullptr) == noErr) {
      reply->sfGood = true;
      reply->sfScript = nav.keyScript;
      RememberParent(preferenceKey, file);
      chosen = true;
    }
    NavDisposeReply(&nav);
  }
  NavDialogDispose(dialog);
  return chosen;
}

bool KDXChooseFileRef(CFStringRef preferenceKey, FSRef* startFolder, NavObjectFilterUPP filter, short typeCount,
                      OSType* types, FSRef* out, Point where, void* filterData) {
  if (out == nullptr) return false;
  HostSwitchHold hold;
  NavDialogCreationOptions options = OpenFileOptions(where);
  // The type list as the dialogs take it: '****', 0, the count, the types.
  const short count = types != nullptr && typeCount > 0 ? typeCount : 0;
  // A list header followed by the types: three types add 12 bytes. Both the storage and listPtr
  // below stay alive until the dialog has been disposed of.
  std::vector<UInt8> storage(sizeof(NavTypeList) + sizeof(OSType) * size_t(count));
  auto* list = reinterpret_cast<NavTypeList*>(storage.data());
  list->componentSignature = '****';
  list->reserved = 0;
  list->osTypeCount = count;
  for (short i = 0; i < count; ++i) list->osType[i] = types[i];
  // The creation call takes a handle, a pointer to a pointer, and the address of this local serves
  // as one. With no types, null is passed in its place and nothing is filtered by type.
  NavTypeListPtr listPtr = list;
  NavDialogRef dialog = nullptr;
  if (NavCreateGetFileDialog(&options, count > 0 ? &listPtr : nullptr, GetFileEvents, nullptr, filter, filterData,
                             &dialog) != noErr)
    return false;
  OpenAtDefault(dialog, preferenceKey, startFolder);
  bool chosen = false;
  if (NavDialogRun(dialog) == noErr) {
    NavReplyRecord nav;
    FSRef file;
    if (NavDialogGetReply(dialog, &nav) == noErr && nav.validRecord && FirstRef(nav.selection, file)) {
      *out = file;
      RememberParent(preferenceKey, file);
      chosen = true;
    }
    NavDisposeReply(&nav);
  }
  NavDialogDispose(dialog);
  return chosen;
}

// The start folder goes to ChooserEvents as callback data and is applied when the dialog starts.
// As with saving, noErr can come with sfGood false, and the chosen folder is not remembered.
OSErr KDXChooseFolder(StandardFileReply* reply, Point, FSRef* startFolder) {
  if (reply == nullptr) return paramErr;
  *reply = StandardFileReply{};
  HostSwitchHold hold;
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  NavDialogRef dialog = nullptr;
  OSStatus err = NavCreateChooseFolderDialog(&options, ChooserEvents, nullptr, startFolder, &dialog);
  if (err != noErr) return OSErr(err);
  err = NavDialogRun(dialog);
  if (err == noErr) {
    NavReplyRecord nav;
    FSRef folder;
    if (NavDialogGetReply(dialog, &nav) == noErr && nav.validRecord && FirstRef(nav.selection, folder) &&
        FSGetCatalogInfo(&folder, kFSCatInfoNone, nullptr, nullptr, &reply->sfFile, nullptr) == noErr) {
      reply->sfGood = true;
      reply->sfScript = nav.keyScript;
    }
    NavDisposeReply(&nav);
  }
  NavDialogDispose(dialog);
  return OSErr(err);
}

OSErr CustomPutFile(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply, short,
                    Point where, void*, void*, short*, void*, void*) {
  return RunPut(prompt, defaultName, reply, where);
}

OSErr StandardPutFile(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply) {
  const OSErr err = RunPut(prompt, defaultName, reply, Point{-1, -1});
  // Set after RunPut, which clears the whole reply first. It is set even when nothing was chosen,
  // whereas CustomPutFile leaves the type at zero.
  if (reply != nullptr) reply->sfType = kUnknownFileType;
  return err;
}

// ---- compatibility calls

long GetScrap(Handle destination, ScrapFlavorType flavor) {
  ScrapRef scrap = nullptr;
  OSStatus err = GetCurrentScrap(&scrap);
  Size size = 0;
  if (err == noErr) err = GetScrapFlavorSize(scrap, flavor, &size);
  if (err != noErr) return long(err);
  if (destination != nullptr) {
    SetHandleSize(destination, size);
    // SetHandleSize returns no result, so the size is read back to learn whether the handle could
    // grow.
    if (GetHandleSize(destination) != size) return long(memFullErr);
    // The copy writes through the dereferenced handle, so the block must not move meanwhile.
    HLock(destination);
    err = GetScrapFlavorData(scrap, flavor, &size, *destination);
    HUnlock(destination);
    if (err != noErr) return long(err);
  }
  return long(size);
}

// Reduces a spec to its folder: a folder gives its own directory ID, a file that of its parent,
// and the name is left empty in both cases.
OSErr FSpCannonicalDirectoryFSSpec(const FSSpec* in, FSSpec* out, bool* isDirectory) {
  if (in == nullptr || out == nullptr || in->name[0] > kMaxSpecName) return paramErr;
  Str255 name;
  // The catalog call may write the name back through ioNamePtr, so it works on a copy and the
  // caller's spec stays unchanged.
  std::memcpy(name, in->name, size_t(in->name[0]) + 1);
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = in->vRefNum;
  pb.hFileInfo.ioDirID = in->parID;
  pb.hFileInfo.ioFDirIndex = 0;  // an empty name asks about the folder itself
  const OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) return err;
  const bool folder = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
  if (isDirectory != nullptr) *isDirectory = folder;
  out->vRefNum = in->vRefNum;
  out->parID = folder ? pb.dirInfo.ioDrDirID : pb.hFileInfo.ioFlParID;
  out->name[0] = 0;
  return noErr;
}

// Copies at most maximum bytes: 80 bytes of data with a maximum of 16 are cut to 16. The result is
// noErr even for a null descriptor or a failed copy, so callers must look at actualSize, which is
// then 0. It reports the bytes copied, not the full size of the data.
OSErr AEGetDescData(const AEDesc* desc, DescType* typeOut, void* buffer, UInt32 maximum, UInt32* actualSize) {
  UInt32 copied = 0;
  if (desc != nullptr) {
    if (typeOut != nullptr) *typeOut = desc->descriptorType;
    const Size size = AEGetDescDataSize(desc);
    const UInt32 n = std::min<UInt32>(maximum, size > 0 ? UInt32(size) : 0);
    if (buffer != nullptr && n > 0 && AEGetDescData(desc, buffer, Size(n)) == noErr) copied = n;
  }
  if (actualSize != nullptr) *actualSize = copied;
  return noErr;
}
