// The framework's file and folder choosers in the shape of the classic
// Standard File calls (a reply record with a good flag and an FSSpec, or
// an FSRef), on the platform's navigation dialogs; remembered folders and
// alias records; a few classic compatibility calls (scrap, a folder's
// FSSpec, descriptor data).
//
// Alias records here are the item's absolute path bytes (UTF-8, no
// terminator); one resolves when the item still exists there. Remembered
// folders live in the application's preferences store under 'NAVF' and a
// sub-key made from the caller's key string, which the record repeats so
// that two keys can never answer for each other. Without an application
// object nothing is remembered.
//
// Every chooser clears gShouldSwitchToHost while its dialog runs and sets
// it to 1 again afterwards, chosen or cancelled. Main thread only.
#pragma once

#include <string>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/Navigation.h"
#include "platform/carbon/Scrap.h"
#include "platform/cf/CFString.h"

// The reply record of the put and get choosers.
struct StandardFileReply {
  Boolean sfGood;       // a file was chosen
  Boolean sfReplacing;  // the chosen file exists and will be replaced
  OSType sfType;        // '????' from StandardPutFile
  FSSpec sfFile;
  ScriptCode sfScript;  // the keyboard script of the reply
};

// A chooser's file filter: sees a file's classic catalog record (name,
// Finder information) and the caller's data; true offers the file.
typedef Boolean (*KDXFileFilterProc)(CInfoPBPtr pb, void* filterData);

// The preference key of remembered folders in the preferences store.
constexpr UInt32 kKDXRememberedFolderKey = 'NAVF';

// ---- alias records
// The alias record of an existing item; false when the reference names none.
bool KDXMakeAliasRecord(const FSRef& item, std::string& record);
// Resolves a record; false when it is malformed or its item is gone.
bool KDXResolveAliasRecord(const void* record, size_t size, FSRef* out);
// An alias record of a file kept as preference key / subKey (the console's
// 'FILE' / 'LAST' and 'FILE' / 'SPEC'). Nothing without an application
// object or for a file that does not exist.
void KDXSaveAliasPreference(UInt32 key, UInt32 subKey, const FSSpec& file);
// True with the file the stored record resolves to.
bool KDXResolveAliasPreference(UInt32 key, UInt32 subKey, FSSpec* file);
// The item of the alias record kept as key / subKey: fnfErr (-43) when the
// preference is missing, paramErr when it is malformed, else the File
// Manager's result for the item it names.
OSErr GetFSRefForAliasPref(FSRef* out, UInt32 key, UInt32 subKey);

// ---- remembered folders
// Reads the alias stored under the key and resolves it into out; false when
// there is none or it does not resolve.
bool KDXGetFSRefForPreferenceKey(FSRef* out, CFStringRef key);
// Makes an alias of the folder and stores it under the key.
void KDXSetFSRefForPreferenceKey(FSRef* folder, CFStringRef key);

// ---- choosers
// Application hooks (null unless set) that the callers of the modal file
// dialogs run before and after them: the floating windows hidden and shown.
extern void (*gAutoHideWindowsProc)();
extern void (*gAutoShowWindowsProc)();

// An open-file dialog. Opens in startFolder when given, else in the folder
// remembered under preferenceKey when it resolves, else where the platform
// opens. Folders are always offered; each file goes to filter (none: every
// file is offered); the type list is not given to the dialog. At where
// unless (-1, -1). eventFilter, dialogID, dialogHook, activeList and
// activateProc are accepted and not used: the dialog's own loop keeps the
// other windows updated. A choice sets reply->sfGood and sfFile and, with
// a key, remembers the chosen file's folder. True when a file was chosen.
bool CustomGetFile(CFStringRef preferenceKey, FSRef* startFolder, KDXFileFilterProc filter, short typeCount,
                   OSType* types, StandardFileReply* reply, short dialogID, Point where, void* dialogHook,
                   void* eventFilter, short* activeList, void* activateProc, void* filterData);
// The same, answering an FSRef; the type list and filter (with filterData)
// go to the dialog. True when a file was chosen.
bool KDXChooseFileRef(CFStringRef preferenceKey, FSRef* startFolder, NavObjectFilterUPP filter, short typeCount,
                      OSType* types, FSRef* out, Point where, void* filterData);
// A choose-folder dialog starting in startFolder when given; the reply's
// good flag and FSSpec (the folder itself) describe the choice. The
// platform's result (noErr also when cancelled).
OSErr KDXChooseFolder(StandardFileReply* reply, Point where, FSRef* startFolder);
// Save-file dialogs: the prompt is the message, defaultName the proposed
// name. A save fills good, replacing, the new file's FSSpec (the name as
// given, at most 63 bytes: the chooser refuses longer ones) and the script.
// noErr (also when cancelled) or the platform's error.
OSErr CustomPutFile(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply,
                    short dialogID = 0, Point where = Point{-1, -1}, void* dialogHook = nullptr,
                    void* eventFilter = nullptr, short* activeList = nullptr, void* activateProc = nullptr,
                    void* data = nullptr);
// As CustomPutFile at the platform's place; the reply's type is '????'.
OSErr StandardPutFile(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply);

// ---- compatibility calls
// The size of the current scrap's data of the flavor, copied into
// destination (resized to fit) when given; the scrap's error code (below
// 0) when the flavor or the scrap is missing.
long GetScrap(Handle destination, ScrapFlavorType flavor);
// The directory that holds a file, or the directory itself (an empty name
// asks about the directory): same volume, that directory's id, empty
// name; isDirectory (may be null) tells which. The catalog's result; a
// missing item (fnfErr) leaves out unchanged.
OSErr FSpCannonicalDirectoryFSSpec(const FSSpec* in, FSSpec* out, bool* isDirectory);
// Copies at most maximum bytes of the descriptor's data into buffer
// (nothing when buffer is null or the data empty); reports the type and
// the bytes copied (either may be null). Always noErr.
OSErr AEGetDescData(const AEDesc* desc, DescType* typeOut, void* buffer, UInt32 maximum, UInt32* actualSize);
