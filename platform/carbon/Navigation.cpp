/*
 * Runs a chooser as a modal window over one heap-allocated Dialog, whose address is the
 * NavDialogRef the caller holds. A create call fills the Dialog; NavDialogRun builds the window,
 * lists the folder through Offers and loops until Accept or a cancel stores an action with Finish;
 * NavDialogGetReply then turns the result into a reply. Accept checks names against the last
 * listing, so the folder must be listed again when it changes while the window is up. Folder paths
 * are kept canonical, so they can be compared as plain strings.
 */
#include "platform/carbon/Navigation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Menus.h"
#include "platform/core/SystemLog.h"

namespace {

enum class Kind { kOpen, kSave, kFolder };

constexpr size_t kMaxSaveName = 63;  // what an FSSpec's name holds

// Made by Create and freed by NavDialogDispose. During a run the command handler and the scroll
// bar hold its address, so it must neither move nor be disposed then.
struct Dialog {
  Kind kind = Kind::kOpen;
  NavDialogCreationOptions options{};
  std::vector<OSType> types;  // empty: every type
  NavEventUPP eventProc = nullptr;
  NavObjectFilterUPP filter = nullptr;
  void* clientData = nullptr;
  OSType fileType = 0, fileCreator = 0;
  std::string folder;  // canonical
  // Bare names, without the slash that lines adds to a folder: Accept looks names up here.
  std::vector<std::string> offered;
  WindowRef window = nullptr;
  NavUserAction action = kNavUserActionNone;
  std::string chosen;  // the chosen item, or the folder a save goes to
  std::string saveName;
  bool replacing = false;
  bool listed = false;  // the window shows the folder's listing
  std::vector<std::string> lines;  // the listing, one offered item a line
  SInt32 firstLine = 0;            // the first line shown (the scroll bar's value)
};

std::string gLastFolder;
std::vector<std::string> gLastOffered;

// The root already ends in a slash, so / and tmp give /tmp, not //tmp.
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// realpath resolves links, . and .., and fails for a path that does not exist; out is then left as
// it was.
bool Canonical(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  out = buffer;
  return true;
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RefOf(const std::string& path, FSRef& ref) {
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr;
}

std::string CFText(CFStringRef s) { return s != nullptr ? vxo::cf::UTF8Of(s) : std::string(); }

// The tag's data is the CFStringRef itself, hence its address and the size of a pointer.
void SetText(ControlRef c, const std::string& text) {
  if (c == nullptr) return;
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  SetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s);
  if (s != nullptr) CFRelease(s);
  Draw1Control(c);
}

ControlRef Control(WindowRef w, SInt32 id) {
  const ControlID cid{vxo::nav::kChooserSignature, id};
  ControlRef c = nullptr;
  GetControlByID(w, &cid, &c);
  return c;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kOpen: return "open";
    case Kind::kSave: return "save";
    case Kind::kFolder: return "choose folder";
  }
  return "";
}

// Whether the filter offers one item of the folder (folders always pass
// the type list; the filter sees every visible item).
bool Offers(Dialog& d, const std::string& path, bool folder) {
  NavFileOrFolderInfo info{};
  info.isFolder = folder;
  info.visible = true;
  if (!folder) {
    // Starts zeroed, so a file that cannot be examined, such as a dangling link, is described with
    // size 0.
    struct stat st {};
    stat(path.c_str(), &st);
    // The field has 32 bits: a file of 5 GiB is reported as 4294967295 bytes instead of wrapping
    // round to 1 GiB.
    info.fileAndFolder.fileInfo.dataSize = UInt32(std::min<off_t>(st.st_size, off_t(UINT32_MAX)));
    vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &info.fileAndFolder.fileInfo.finderInfo.fdType,
                                         &info.fileAndFolder.fileInfo.finderInfo.fdCreator);
    // With a type list, a file of another type is hidden before the filter is asked.
    if (!d.types.empty() && std::find(d.types.begin(), d.types.end(),
                                      info.fileAndFolder.fileInfo.finderInfo.fdType) == d.types.end())
      return false;
  }
  if (d.filter == nullptr) return true;
  // Items reach the filter as file specifications, as the classic filters
  // expect; a name too long for one comes as a file reference.
  AEDesc item;
  FSSpec spec;
  FSRef ref;
  if (vxo::carbon::FSSpecOfPath(path.c_str(), &spec) == noErr) {
    if (AECreateDesc(typeFSS, &spec, sizeof spec, &item) != noErr) return false;
  } else {
    if (!RefOf(path, ref)) return false;
    if (AECreateDesc(typeFSRef, &ref, sizeof ref, &item) != noErr) return false;
  }
  // The descriptor is disposed right after this call, so the filter must copy what it wants to
  // keep.
  const bool offered = d.filter(&item, &info, d.clientData, kNavFilteringBrowserList);
  AEDisposeDesc(&item);
  return offered;
}

// Shows the lines of the listing from firstLine on, as many as the listing
// holds; the scroll bar appears when there are more.
void ShowListing(Dialog& d) {
  ControlRef listing = Control(d.window, vxo::nav::kListing);
  ControlRef bar = Control(d.window, vxo::nav::kListingScroll);
  if (listing == nullptr) return;
  SetText(listing, "");
  SInt16 line = 0;
  vxo::carbon::StaticTextLines(listing, &line);
  Rect r;
  GetControlBounds(listing, &r);
  // A line height of 0, or a box lower than one line, still counts as one visible line. With a box
  // 170 high and lines of 16, 10 lines fit.
  const SInt32 visible = std::max<SInt32>(1, line > 0 ? (r.bottom - r.top) / line : 1);
  const SInt32 count = SInt32(d.lines.size());
  // The greatest firstLine that still fills the box: 25 lines with 10 visible give 15. When
  // everything fits it is 0 and nothing scrolls.
  const SInt32 last = std::max<SInt32>(0, count - visible);
  // Clamped here for every caller, so ScrollListing may step past either end.
  d.firstLine = std::clamp<SInt32>(d.firstLine, 0, last);
  std::string text;
  for (SInt32 i = d.firstLine; i < count && i < d.firstLine + visible; ++i) text += d.lines[size_t(i)] + "\n";
  SetText(listing, text);
  if (bar != nullptr) {
    // The maximum goes in before the value, because a control holds its value within its range and
    // the old maximum could cut it.
    SetControl32BitMaximum(bar, last);
    SetControl32BitValue(bar, d.firstLine);
    SetControlVisibility(bar, count > visible, true);
  }
}

// The scroll bar's arrows move the listing a line, its page parts a page.
void ScrollListing(ControlRef bar, ControlPartCode part) {
  auto* d = reinterpret_cast<Dialog*>(GetControlReference(bar));
  if (d == nullptr) return;
  ControlRef listing = Control(d->window, vxo::nav::kListing);
  SInt16 line = 0;
  vxo::carbon::StaticTextLines(listing, &line);
  Rect r;
  GetControlBounds(listing, &r);
  // A page keeps one line of the previous view in sight: with 10 visible it moves 9, so from 0 to
  // 9 and then to 18, which ShowListing cuts to 15 for 25 lines.
  const SInt32 page = std::max<SInt32>(1, (line > 0 ? (r.bottom - r.top) / line : 1) - 1);
  switch (part) {
    case kControlUpButtonPart: d->firstLine -= 1; break;
    case kControlDownButtonPart: d->firstLine += 1; break;
    case kControlPageUpPart: d->firstLine -= page; break;
    case kControlPageDownPart: d->firstLine += page; break;
    default: return;
  }
  ShowListing(*d);
}

// Lists the dialog's folder through the filter into the window.
void List(Dialog& d) {
  d.offered.clear();
  std::vector<std::pair<std::string, bool>> items;
  std::error_code ec;
  // The error_code forms keep an unreadable folder from throwing: the loop ends and what was
  // gathered so far is listed.
  for (std::filesystem::directory_iterator it(d.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // invisible
    std::error_code kindError;
    // Follows links; an item whose kind cannot be told counts as a file.
    items.emplace_back(name, it->is_directory(kindError));
  }
  // The iterator promises no order. Names sort by byte, so Zoo comes before apple.
  std::sort(items.begin(), items.end());
  d.lines.clear();
  d.firstLine = 0;
  for (const auto& [name, folder] : items) {
    const std::string path = Join(d.folder, name);
    // A save or folder chooser shows files only as names to avoid; the
    // filter decides in the open and folder choosers.
    const bool offered = Offers(d, path, folder);
    SystemLogWrite(LOG_NOTICE, ((offered ? "Chooser offers: " : "Chooser hides: ") + path).c_str());
    if (!offered) continue;
    d.offered.push_back(name);
    d.lines.push_back(name + (folder ? "/" : ""));
  }
  // A copy, so LastOffered still answers after the dialog is disposed.
  gLastOffered = d.offered;
  if (d.window != nullptr) {
    SetText(Control(d.window, vxo::nav::kFolderText), "In: " + d.folder);
    ShowListing(d);
  }
}

// On false the dialog stays where it was. On true, with a window up, the filter has been asked
// again and offered holds the new folder's names, which Accept relies on.
bool MoveTo(Dialog& d, const std::string& folder) {
  std::string canonical;
  if (!Canonical(folder, canonical) || !IsFolder(canonical)) return false;
  d.folder = canonical;
  gLastFolder = canonical;
  if (d.window != nullptr) List(d);
  return true;
}

// Sets no action and does not end the loop. A save keeps the typed name so that it can be
// corrected; the other kinds empty the field.
void Refuse(Dialog& d, const std::string& why) {
  SystemLogWrite(LOG_NOTICE, ("Chooser refused: " + why + "; asked again").c_str());
  SysBeep(1);
  ControlRef field = Control(d.window, vxo::nav::kNameField);
  if (d.kind != Kind::kSave) SetText(field, "");
  // The next scripted answer, when there is one, answers the new question.
  vxo::answers::Answer next;
  if (vxo::answers::Take(next)) vxo::answers::ApplyToWindow(d.window, next, 'ok  ', 'not!');
}

// The action is read once the loop returns, so it is set before quitting; chosen and saveName must
// be filled before this call too.
void Finish(Dialog& d, NavUserAction action) {
  d.action = action;
  QuitAppModalLoopForWindow(d.window);
}

// OK: what the name field names.
void Accept(Dialog& d) {
  // Each way out ends in Finish, in Refuse or, for a folder entered in an open chooser, in a new
  // listing with the loop still running.
  const std::string text = vxo::carbon::ControlText(Control(d.window, vxo::nav::kNameField));
  if (d.kind == Kind::kFolder && text.empty()) {
    d.chosen = d.folder;
    return Finish(d, kNavUserActionChoose);
  }
  if (text.empty()) return Refuse(d, "no name given");
  if (d.kind == Kind::kSave) {
    std::string folder = d.folder, name = text;
    const size_t slash = text.rfind('/');
    // Splits at the last slash. With /Users shown, a/b.txt gives folder /Users/a and name b.txt,
    // and /b.txt gives folder / and name b.txt; a/ leaves the name empty, which is refused below.
    if (slash != std::string::npos) {
      folder = slash == 0 ? "/" : text.substr(0, slash);
      if (text[0] != '/') folder = Join(d.folder, folder);
      name = text.substr(slash + 1);
    }
    // Only the folder is resolved, because the file may not exist yet and realpath would fail on
    // it.
    std::string canonical;
    if (!Canonical(folder, canonical) || !IsFolder(canonical)) return Refuse(d, "no folder " + folder);
    // A name an FSSpec cannot hold whole would be cut to
    // another file's name: it is refused, never shortened.
    if (name.size() > kMaxSaveName)
      return Refuse(d, "the name \"" + name + "\" is longer than " + std::to_string(kMaxSaveName) + " bytes");
    if (name.empty() || name == "." || name == "..") return Refuse(d, "no file name given");
    const std::string path = Join(canonical, name);
    if (IsFolder(path)) return Refuse(d, path + " is a folder");
    struct stat st {};
    // lstat does not follow links, so even a dangling link of that name counts as something to
    // replace.
    d.replacing = lstat(path.c_str(), &st) == 0;
    // Folder and name are kept apart: a file not yet written has no FSRef, so the reply refers to
    // the folder.
    d.chosen = canonical;
    d.saveName = name;
    gLastFolder = canonical;
    return Finish(d, kNavUserActionSaveAs);
  }
  const std::string path = text[0] == '/' ? text : Join(d.folder, text);
  std::string canonical;
  // Resolving comes first, so a link is judged by its target: a link in /a to /b/f.txt is looked
  // up as f.txt in /b.
  if (!Canonical(path, canonical)) return Refuse(d, "no item " + path);
  // /a/b gives parent /a and name b; for /b the slash is at 0 and the parent is /.
  const size_t slash = canonical.rfind('/');
  const std::string parent = slash == 0 ? "/" : canonical.substr(0, slash);
  const std::string name = canonical.substr(slash + 1);
  const bool folder = IsFolder(canonical);
  if (d.kind == Kind::kOpen && folder) {
    MoveTo(d, canonical);
    SetText(Control(d.window, vxo::nav::kNameField), "");
    return;
  }
  if (d.kind == Kind::kFolder && !folder) return Refuse(d, canonical + " is not a folder");
  // The item must be one the chooser offers in its own folder.
  if (parent != d.folder) MoveTo(d, parent);
  // offered describes parent by now: either it was the folder shown, or MoveTo has just listed it.
  // After a refusal the dialog stays in that folder.
  if (std::find(d.offered.begin(), d.offered.end(), name) == d.offered.end())
    return Refuse(d, canonical + " is not offered");
  d.chosen = canonical;
  return Finish(d, d.kind == Kind::kOpen ? kNavUserActionOpen : kNavUserActionChoose);
}

OSStatus CommandHandler(EventHandlerCallRef, EventRef event, void* data) {
  auto* d = static_cast<Dialog*>(data);
  // Zeroed, so an event that yields no command falls through to eventNotHandledErr.
  HICommand command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  if (command.commandID == 'ok  ') {
    Accept(*d);
    return noErr;
  }
  if (command.commandID == 'not!') {
    Finish(*d, kNavUserActionCancel);
    return noErr;
  }
  return eventNotHandledErr;
}

// Null when the control cannot be made. BuildWindow gives up only for the name field and the two
// buttons, so the users of the other controls must allow for null.
ControlRef Add(WindowRef w, Rect r, OSType kind, SInt32 id, const char* title) {
  ControlRef c = nullptr;
  if (CreateControlOfKind(w, &r, kind, &c) != noErr || c == nullptr) return nullptr;
  const ControlID cid{vxo::nav::kChooserSignature, id};
  SetControlID(c, &cid);
  if (title != nullptr) {
    CFStringRef s = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    // A button's text is its title; a static text's is control data set through a tag.
    if (kind == kControlKindPushButton)
      SetControlTitleWithCFString(c, s);
    else
      SetControlData(c, kControlEntireControl, kControlStaticTextCFStringTag, sizeof s, &s);
    if (s != nullptr) CFRelease(s);
  }
  return c;
}

// On false d.window may be set already, with some of its controls made; NavDialogRun disposes it.
bool BuildWindow(Dialog& d) {
  const SInt16 width = 440, height = 300;
  // A Rect runs top, left, bottom, right: the default window is 80 down and 120 across, 300 high
  // and 440 wide.
  Rect bounds{80, 120, SInt16(80 + height), SInt16(120 + width)};
  // Only both coordinates at -1 mean no place was given; h -1 with v 50 is taken as a real
  // position.
  if (d.options.location.h != -1 || d.options.location.v != -1)
    bounds = Rect{d.options.location.v, d.options.location.h, SInt16(d.options.location.v + height),
                  SInt16(d.options.location.h + width)};
  if (CreateNewWindow(kMovableModalWindowClass, kWindowStandardHandlerAttribute, &bounds, &d.window) != noErr)
    return false;
  std::string title = CFText(d.options.windowTitle);
  if (title.empty()) title = d.kind == Kind::kSave ? "Save" : d.kind == Kind::kOpen ? "Open" : "Choose a Folder";
  CFStringRef t = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
  SetWindowTitleWithCFString(d.window, t);
  if (t != nullptr) CFRelease(t);
  const std::string message = CFText(d.options.message);
  Add(d.window, Rect{10, 12, 26, 428}, kControlKindStaticText, 1, message.c_str());
  Add(d.window, Rect{30, 12, 46, 428}, kControlKindStaticText, vxo::nav::kFolderText, "");
  Add(d.window, Rect{50, 12, 220, 410}, kControlKindStaticText, vxo::nav::kListing, "");
  if (ControlRef bar = Add(d.window, Rect{50, 412, 220, 428}, kControlKindScrollBar, vxo::nav::kListingScroll, nullptr)) {
    // A bare pointer that ScrollListing casts back, good only while the Dialog outlives the
    // window.
    SetControlReference(bar, reinterpret_cast<SRefCon>(&d));
    SetControl32BitMinimum(bar, 0);
    SetControlAction(bar, ScrollListing);
    // Hidden until ShowListing finds more lines than fit.
    SetControlVisibility(bar, false, false);
  }
  ControlRef field = Add(d.window, Rect{230, 12, 252, 428}, kControlKindEditUnicodeText, vxo::nav::kNameField,
                         nullptr);
  std::string ok = CFText(d.options.actionButtonLabel);
  if (ok.empty()) ok = d.kind == Kind::kSave ? "Save" : d.kind == Kind::kOpen ? "Open" : "Choose";
  std::string cancel = CFText(d.options.cancelButtonLabel);
  if (cancel.empty()) cancel = "Cancel";
  ControlRef okButton = Add(d.window, Rect{264, 340, 284, 428}, kControlKindPushButton, vxo::nav::kOK, ok.c_str());
  ControlRef cancelButton =
      Add(d.window, Rect{264, 240, 284, 328}, kControlKindPushButton, vxo::nav::kCancel, cancel.c_str());
  if (field == nullptr || okButton == nullptr || cancelButton == nullptr) return false;
  // CommandHandler, and Refuse when it applies a scripted answer, use these same two ids; a change
  // here must be made there too.
  SetControlCommandID(okButton, 'ok  ');
  SetControlCommandID(cancelButton, 'not!');
  SetWindowDefaultButton(d.window, okButton);
  SetWindowCancelButton(d.window, cancelButton);
  if (d.kind == Kind::kSave) SetText(field, CFText(d.options.saveFileName));
  SetKeyboardFocus(d.window, field, kControlFocusNextPart);
  return true;
}

Dialog* Of(NavDialogRef ref) { return reinterpret_cast<Dialog*>(ref); }

// The caller owns the result until NavDialogDispose. The options record is copied and need not
// outlive this call, though its strings must.
OSStatus Create(Kind kind, const NavDialogCreationOptions* options, NavEventUPP eventProc, NavObjectFilterUPP filter,
                void* clientData, NavDialogRef* out) {
  if (out == nullptr) return paramErr;
  auto* d = new Dialog;
  d->kind = kind;
  if (options != nullptr)
    d->options = *options;
  else
    NavGetDefaultDialogCreationOptions(&d->options);
  d->eventProc = eventProc;
  d->filter = filter;
  d->clientData = clientData;
  *out = reinterpret_cast<NavDialogRef>(d);
  return noErr;
}

// The record is on the stack, so the event procedure may use it only during the call. Its
// userAction is still none at the start and holds the result at the end.
void Tell(Dialog& d, NavEventCallbackMessage message) {
  if (d.eventProc == nullptr) return;
  NavCBRec record{0, reinterpret_cast<NavDialogRef>(&d), d.window, d.action};
  d.eventProc(message, &record, d.clientData);
}

}  // namespace

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options) {
  if (options == nullptr) return paramErr;
  *options = NavDialogCreationOptions{};
  options->optionFlags = kNavAllowPreviews | kNavAllowStationery | kNavAllowMultipleFiles;
  options->location = Point{-1, -1};
  return noErr;
}

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle typeList,
                                NavEventUPP eventProc, NavPreviewUPP, NavObjectFilterUPP filterProc, void* clientData,
                                NavDialogRef* outDialog) {
  const OSStatus err = Create(Kind::kOpen, options, eventProc, filterProc, clientData, outDialog);
  // The types are added only after Create succeeds, since *outDialog is not set before that. A
  // null handle or list leaves types empty.
  if (err == noErr && typeList != nullptr && *typeList != nullptr)
    for (short i = 0; i < (*typeList)->osTypeCount; ++i) Of(*outDialog)->types.push_back((*typeList)->osType[i]);
  return err;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* clientData, NavDialogRef* outDialog) {
  // A save has neither filter nor type list, so its listing shows every item whose name does not
  // start with a dot.
  const OSStatus err = Create(Kind::kSave, options, eventProc, nullptr, clientData, outDialog);
  if (err == noErr) {
    Of(*outDialog)->fileType = fileType;
    Of(*outDialog)->fileCreator = fileCreator;
  }
  return err;
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventUPP eventProc,
                                     NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* outDialog) {
  return Create(Kind::kFolder, options, eventProc, filterProc, clientData, outDialog);
}

OSStatus NavDialogRun(NavDialogRef ref) {
  Dialog* d = Of(ref);
  if (d == nullptr) return paramErr;
  // Clears the previous result so that the same dialog can run again; the folder is kept, so it
  // reopens where it was left.
  d->action = kNavUserActionNone;
  d->chosen.clear();
  d->saveName.clear();
  if (d->folder.empty()) d->folder = vxo::nav::DefaultFolder();
  if (!BuildWindow(*d)) {
    if (d->window != nullptr) DisposeWindow(d->window);
    d->window = nullptr;
    return memFullErr;
  }
  EventHandlerRef handler = nullptr;
  const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess}};
  InstallWindowEventHandler(d->window, CommandHandler, 1, commands, d, &handler);
  // The caller may move the chooser (kNavCtlSetLocation) or lift its window.
  Tell(*d, kNavCBStart);
  // The start message has gone out by now, so a folder set in it is the one logged here and listed
  // next, and the filter is asked once for each item.
  vxo::answers::LogOpening("Chooser", std::string(KindName(d->kind)) + " in " + d->folder);
  List(*d);
  // From here on NavCustomControl lists a new folder at once; before this, the first listing takes
  // care of it.
  d->listed = true;
  RunAppModalLoopForWindow(d->window);
  d->listed = false;
  // Stored whatever the answer, so a cancelled chooser also decides where the next one opens.
  gLastFolder = d->folder;
  if (d->action == kNavUserActionNone) d->action = kNavUserActionCancel;  // the window went
  Tell(*d, kNavCBUserAction);
  // Both closing messages go out while d still holds the result and the window. The event
  // procedure must not dispose the dialog in them, as d is used below.
  Tell(*d, kNavCBTerminate);
  if (handler != nullptr) RemoveEventHandler(handler);
  // The window may already be gone if the loop ended without an answer.
  if (IsValidWindowPtr(d->window)) DisposeWindow(d->window);
  d->window = nullptr;
  return noErr;
}

NavUserAction NavDialogGetUserAction(NavDialogRef ref) { return ref ? Of(ref)->action : kNavUserActionNone; }

WindowRef NavDialogGetWindow(NavDialogRef ref) { return ref ? Of(ref)->window : nullptr; }

OSStatus NavDialogGetReply(NavDialogRef ref, NavReplyRecord* reply) {
  if (ref == nullptr || reply == nullptr) return paramErr;
  Dialog* d = Of(ref);
  *reply = NavReplyRecord{};
  // Made before the checks, so NavDisposeReply has a list to dispose even after userCanceledErr.
  AECreateList(nullptr, 0, false, &reply->selection);
  if (d->action == kNavUserActionNone || d->action == kNavUserActionCancel || d->chosen.empty())
    return userCanceledErr;
  FSRef ref2;
  // The path is looked up only now, so an item removed since it was chosen also gives
  // userCanceledErr.
  if (!RefOf(d->chosen, ref2)) return userCanceledErr;
  // Index 0 appends, so this becomes item 1 of the list.
  AEPutPtr(&reply->selection, 0, typeFSRef, &ref2, sizeof ref2);
  reply->validRecord = true;
  reply->replacing = d->replacing;
  reply->keyScript = smRoman;
  if (d->kind == Kind::kSave)
    reply->saveFileName = CFStringCreateWithCString(nullptr, d->saveName.c_str(), kCFStringEncodingUTF8);
  return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* reply) {
  if (reply == nullptr) return paramErr;
  AEDisposeDesc(&reply->selection);
  if (reply->saveFileName != nullptr) CFRelease(reply->saveFileName);
  // Cleared so that a second call does not release the string twice.
  reply->saveFileName = nullptr;
  reply->validRecord = false;
  return noErr;
}

// Frees the Dialog and not its window, so the run must be over. delete accepts null.
void NavDialogDispose(NavDialogRef ref) { delete Of(ref); }

OSErr NavCustomControl(NavDialogRef ref, NavCustomControlMessage selector, void* parms) {
  if (ref == nullptr || selector != kNavCtlSetLocation || parms == nullptr) return paramErr;
  const auto* desc = static_cast<const AEDesc*>(parms);
  FSRef folder;
  if (desc->descriptorType != typeFSRef || AEGetDescData(desc, &folder, sizeof folder) != noErr) return paramErr;
  UInt8 path[sizeof folder.hidden];
  if (FSRefMakePath(&folder, path, sizeof path) != noErr) return paramErr;
  Dialog* d = Of(ref);
  std::string canonical;
  // A file or a vanished folder is turned down here, and the dialog stays where it was.
  if (!Canonical(reinterpret_cast<const char*>(path), canonical) || !IsFolder(canonical)) return dirNFErr;
  d->folder = canonical;
  if (d->listed) List(*d);
  return noErr;
}

std::string vxo::nav::DefaultFolder() {
  // The remembered folder may have been removed since, so it is checked at each call.
  if (!gLastFolder.empty() && IsFolder(gLastFolder)) return gLastFolder;
  const char* home = std::getenv("HOME");
  std::string canonical;
  if (home != nullptr && Canonical(home, canonical) && IsFolder(canonical)) return canonical;
  return "/";
}

// Refers to the global itself: the next listing of any chooser changes it, so copy the names to
// keep them.
const std::vector<std::string>& vxo::nav::LastOffered() { return gLastOffered; }
