// Navigation Services stand-in: the open-file, save-file and choose-folder
// dialogs on a chooser window of our own. The window shows the folder it
// is in, the listing of that folder as the object filter lets it through
// (folders always, files by the type list and the filter; names starting
// with "." are invisible and not offered), a name field, OK and Cancel.
// OK takes the name field: a name in the folder or an absolute path. In an
// open chooser a folder's name goes into that folder and an offered file
// is chosen; in a folder chooser a folder (or, with the field empty, the
// folder shown) is chosen; in a save chooser the name is the new file's,
// at most 63 bytes, in the folder shown or in the path's folder. Anything
// else is refused and the user is asked again (logged). The dialog runs
// the application-modal loop of its window, so the scripted answers of
// Dialogs.h apply; `choose PATH` and `save PATH` go into the name field
// and press OK. Each chooser logs "Chooser opened: <kind> in <folder>" and
// one line per filter verdict ("Chooser offers: PATH" or "Chooser hides:
// PATH"). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFString.h"

typedef struct OpaqueNavDialogRef* NavDialogRef;

typedef UInt32 NavDialogOptionFlags;
enum : NavDialogOptionFlags {
  kNavNoTypePopup = 0x1,
  kNavDontAutoTranslate = 0x2,
  kNavDontAddTranslateItems = 0x4,
  kNavAllowStationery = 0x10,
  kNavAllowPreviews = 0x20,
  kNavAllowMultipleFiles = 0x80,
  kNavSelectDefaultLocation = 0x400,
  kNavPreserveSaveFileExtension = 0x20000,
};

struct NavDialogCreationOptions {
  UInt16 version;
  NavDialogOptionFlags optionFlags;
  Point location;              // (-1, -1): the chooser places itself
  CFStringRef clientName;      // the strings are not retained: keep them
  CFStringRef windowTitle;     // alive while the dialog exists
  CFStringRef actionButtonLabel;
  CFStringRef cancelButtonLabel;
  CFStringRef saveFileName;
  CFStringRef message;
  UInt32 preferenceKey;
  WindowRef parentWindow;
};
// Defaults: previews, stationery and several files allowed (as a platform
// gives them; callers clear what they do not want), location (-1, -1), no
// strings. noErr, paramErr.
OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options);

// Type lists: a signature, a reserved 0, a count, then the types.
struct NavTypeList {
  OSType componentSignature;
  short reserved;
  short osTypeCount;
  OSType osType[1];
};
typedef NavTypeList* NavTypeListPtr;
typedef NavTypeListPtr* NavTypeListHandle;

typedef UInt32 NavUserAction;
enum : NavUserAction {
  kNavUserActionNone = 0,
  kNavUserActionCancel = 1,
  kNavUserActionOpen = 2,
  kNavUserActionSaveAs = 3,
  kNavUserActionChoose = 4,
};

typedef SInt32 NavEventCallbackMessage;
enum : NavEventCallbackMessage { kNavCBEvent = 0, kNavCBStart = 2, kNavCBTerminate = 3, kNavCBUserAction = 13 };
struct NavCBRec {
  UInt16 version;
  NavDialogRef context;
  WindowRef window;
  NavUserAction userAction;
};
typedef NavCBRec* NavCBRecPtr;
typedef void (*NavEventProcPtr)(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
inline NavEventUPP NewNavEventUPP(NavEventProcPtr proc) { return proc; }
inline void DisposeNavEventUPP(NavEventUPP) {}

// What the object filter is told of an item beside its descriptor (an
// FSRef, typeFSRef).
struct NavFileOrFolderInfo {
  UInt16 version;
  Boolean isFolder;
  Boolean visible;
  union {
    struct {
      Boolean locked;
      UInt32 dataSize;
      FInfo finderInfo;
    } fileInfo;
    struct {
      Boolean shareable;
      UInt16 numberOfFiles;
    } folderInfo;
  } fileAndFolder;
};
typedef UInt16 NavFilterModes;
enum : NavFilterModes { kNavFilteringBrowserList = 0 };
// True offers the item.
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc) { return proc; }
inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}
typedef void* NavPreviewUPP;

// The reply: the selection holds one typeFSRef item (the chosen file or
// folder, or the folder a save goes to); saveFileName the save's name.
struct NavReplyRecord {
  UInt16 version;
  Boolean validRecord;
  Boolean replacing;
  Boolean isStationery;
  Boolean translationNeeded;
  AEDescList selection;
  ScriptCode keyScript;
  CFStringRef saveFileName;  // owned by the reply
};

// The dialogs. Each answers noErr or paramErr (a null dialog pointer).
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle typeList,
                                NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                                void* clientData, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* clientData, NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventUPP eventProc,
                                     NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* outDialog);
// Shows the chooser and runs it until OK or Cancel; the event procedure
// hears kNavCBStart (the window is built, not shown yet) and, at the end,
// kNavCBUserAction and kNavCBTerminate. noErr; paramErr; memFullErr when
// the window cannot be made.
OSStatus NavDialogRun(NavDialogRef dialog);
NavUserAction NavDialogGetUserAction(NavDialogRef dialog);
WindowRef NavDialogGetWindow(NavDialogRef dialog);  // null outside NavDialogRun
// noErr; userCanceledErr when nothing was chosen (the reply then invalid).
OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* reply);
OSStatus NavDisposeReply(NavReplyRecord* reply);
void NavDialogDispose(NavDialogRef dialog);

// Custom control: kNavCtlSetLocation with an AEDesc of typeFSRef (a folder)
// moves the chooser there. noErr, paramErr, dirNFErr.
typedef SInt32 NavCustomControlMessage;
enum : NavCustomControlMessage { kNavCtlSetLocation = 3 };
OSErr NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms);

enum : OSStatus { userCanceledErr = -128 };

namespace vxo::nav {
// The controls of the chooser window, signature 'NAVC': the listing shows
// one offered item a line, scrolled by its scroll bar when the folder holds
// more than it shows.
enum : SInt32 { kFolderText = 2, kListing = 3, kNameField = 4, kOK = 5, kCancel = 6, kListingScroll = 7 };
constexpr OSType kChooserSignature = 'NAVC';
// The folder a chooser opens in when nothing says where: the last folder a
// chooser was in, else $HOME, else "/".
std::string DefaultFolder();
// The names the last listing offered (tests).
const std::vector<std::string>& LastOffered();
}  // namespace vxo::nav
