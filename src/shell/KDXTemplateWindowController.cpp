/*
 * Lets the user pick a document template from an outline of categories and loads it into the
 * console's document. KDXDisplayTemplateWindow creates the single controller, builds the model
 * from the Templates folder and then shows the window, in that order, since the outline reads the
 * model as soon as it is loaded. From there Carbon events drive it: a selection updates the
 * buttons and the description page, and Open or Cancel ends with the controller deleting itself.
 * Outline items are bare addresses into the model, so the model must not be rebuilt while the
 * outline still uses them.
 */
#include "shell/KDXTemplateWindowController.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "model/VXOSystemDocument.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/LaunchServices.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cocoa/NSAutoreleasePool.h"
#include "platform/cocoa/NSLog.h"
#include "platform/cocoa/NSPanel.h"
#include "platform/core/Clock.h"
#include "shell/VXOConsoleApplication.h"

namespace {

// At most one controller is registered here. The destructor clears it, which is what allows the
// window to be opened again.
KDXTemplateWindowController* gTemplateWindow = nullptr;
constexpr const char* kInterfaceFile = "MixerTemplateWindow";
const char* gInterfaceFile = kInterfaceFile;

// The interface file's controls (signature 'tmpl').
constexpr OSType kSignature = 'tmpl';
// These numbers must match the control IDs in the interface file, because display finds each
// control by signature and ID.
enum : SInt32 { kOutlineID = 1, kDescriptionID = 2, kAutoLoadID = 3, kOpenID = 4, kCancelID = 5, kBrowserID = 6 };
constexpr UInt32 kOpenCommand = 'ok  ', kCancelCommand = 'not!', kBrowserCommand = 'brws';
// Queries for one item this close together belong to one click.
constexpr UInt32 kClickTicks = 16;  // about 0.27 s
constexpr size_t kMaxListBytes = 64 * 1024;

// A missing key and a value that is not a string both give an empty result, which the model
// builder treats as a missing entry. The value is borrowed from the dictionary; only the key is
// released.
std::string StringValue(CFDictionaryRef dict, const char* key) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  const void* v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v != nullptr && CFGetTypeID(v) == CFStringGetTypeID() ? vxo::cf::UTF8Of(static_cast<CFStringRef>(v))
                                                                : std::string();
}

// The caller owns the returned URL and must release it; it can be null. The false says that the
// path is a file, not a folder.
CFURLRef FileURL(const std::string& path) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), false);
}

// The real path of a file URL's file; empty when it names none.
std::string RealPathOf(CFURLRef url) {
  char path[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return std::string();
  std::error_code ec;
  // canonical resolves symbolic links and ".." and fails for a file that does not exist, so two
  // results can be compared as plain text.
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? std::string() : real.string();
}

}  // namespace

// ---- VXOTemplate

VXOTemplate::VXOTemplate(const std::string& wrapperPath, const std::string& categoryName,
                         const std::string& templateName, CFURLRef descriptionURL)
    : fCategoryName(categoryName),
      fTemplateName(templateName),
      fPathToWrapper(wrapperPath),
      fDescriptionURL(descriptionURL != nullptr ? static_cast<CFURLRef>(CFRetain(descriptionURL)) : nullptr) {}

// Balances the constructor's retain, which lets the model builder release its own reference as
// soon as the template exists.
VXOTemplate::~VXOTemplate() {
  if (fDescriptionURL != nullptr) CFRelease(fDescriptionURL);
}

std::string VXOTemplate::templatePath() const { return fPathToWrapper + "/template"; }

// ---- the controller

KDXTemplateWindowController::KDXTemplateWindowController() = default;

// The event handler carries a pointer to this object, so it is removed before anything is torn
// down. The outline wraps a control of the window and therefore goes before the window is
// released.
KDXTemplateWindowController::~KDXTemplateWindowController() {
  if (gTemplateWindow == this) gTemplateWindow = nullptr;
  if (fWindowHandler != nullptr) RemoveEventHandler(fWindowHandler);
  fOutline.reset();
  if (fWindow != nullptr) fWindow->release();
  if (fUnselectedURL != nullptr) CFRelease(fUnselectedURL);
}

KDXTemplateWindowController* KDXQueryTemplateWindowController() { return gTemplateWindow; }

// Null restores the default name. Only the pointer is kept, so the string must stay alive until
// display has used it.
void KDXTemplateWindowController::SetInterfaceFileName(const char* name) {
  gInterfaceFile = name != nullptr ? name : kInterfaceFile;
}

void KDXTemplateWindowController::buildTemplateModel() {
  buildTemplateModelFromFolder(vxo::ApplicationResourcesFolder() + "/Templates");
}

void KDXTemplateWindowController::buildTemplateModelFromFolder(const std::string& folder) {
  // This destroys the templates of an earlier build, and with them the items an outline may hold.
  fCategoryList.clear();
  fCategoryNames.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) entries.push_back(entry.path().filename());
  // Directory iteration has no defined order. Sorting by entry name fixes the order of the
  // templates within a category.
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const std::string wrapper = folder + "/" + entry;
    std::string bytes;
    // An entry whose template.plist cannot be read, such as a stray file, is passed over without a
    // log message.
    if (vxo::carbon::ReadRegularFile((wrapper + "/template.plist").c_str(), kMaxListBytes, bytes) != noErr) continue;
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
    CFStringRef error = nullptr;
    CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error);
    CFRelease(data);
    if (list == nullptr) {
      NSLog("%s", error != nullptr ? vxo::cf::UTF8Of(error).c_str() : "the property list does not parse");
      if (error != nullptr) CFRelease(error);
      continue;
    }
    std::string category, name;
    // A list whose root is not a dictionary leaves both strings empty and is rejected by the check
    // below.
    if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
      category = StringValue(static_cast<CFDictionaryRef>(list), "Category");
      name = StringValue(static_cast<CFDictionaryRef>(list), "Name");
    }
    CFRelease(list);
    if (category.empty() || name.empty()) {
      NSLog("The template \"%s\" names no category or no name", entry.c_str());
      continue;
    }
    CFURLRef description = FileURL(wrapper + "/description.html");
    fCategoryList[category].push_back(std::make_unique<VXOTemplate>(wrapper, category, name, description));
    if (description != nullptr) CFRelease(description);
  }
  // The outline asks for categories by number, so the names are copied into a vector that can be
  // indexed and sorted apart from the map. Ignoring case gives "audio", "Beats", "Zebra", where a
  // byte order would put "audio" last.
  for (const auto& [category, templates] : fCategoryList) fCategoryNames.push_back(category);
  // Case does not order the categories; names equal but for case keep the map's order.
  std::stable_sort(fCategoryNames.begin(), fCategoryNames.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

const std::vector<std::unique_ptr<VXOTemplate>>* KDXTemplateWindowController::templatesOf(
    const std::string& category) const {
  auto it = fCategoryList.find(category);
  return it == fCategoryList.end() ? nullptr : &it->second;
}

// A category's outline item is the address of its template list inside the map. find is used so
// that an unknown name gives null and does not add an empty category.
void* KDXTemplateWindowController::categoryItem(const std::string& category) {
  auto it = fCategoryList.find(category);
  return it == fCategoryList.end() ? nullptr : &it->second;
}

WindowRef KDXTemplateWindowController::window() const { return fWindow != nullptr ? fWindow->window() : nullptr; }

// Items arrive as untyped pointers, and this is how a category is told from a template. It
// compares addresses without following them, so it must come before a cast to either type.
bool KDXTemplateWindowController::IsCategory(void* item) const {
  for (const auto& [category, templates] : fCategoryList)
    if (item == &templates) return true;
  return false;
}

bool KDXTemplateWindowController::display() {
  fWindow = NSWindowController::initWithWindowNibName(gInterfaceFile);
  if (fWindow == nullptr) {
    NSLog("Warning! Could not load MixerTemplateWindow file.\n");
    return false;
  }
  WindowRef w = fWindow->window();
  fOutline = std::make_unique<NSOutlineView>(vxo::cocoa::ControlOf(w, kSignature, kOutlineID));
  // The data source has to be in place before reloadData, which makes the outline ask for its
  // rows.
  fOutline->setDataSource(this);
  fOutline->setDelegate(this);
  fOutline->reloadData();
  fWebView = WebView(vxo::cocoa::ControlOf(w, kSignature, kDescriptionID));
  fWebView.setPolicyDelegate(this);
  fAutoLoadPopup = NSPopUpButton(vxo::cocoa::ControlOf(w, kSignature, kAutoLoadID));
  fOkButton = NSButton(vxo::cocoa::ControlOf(w, kSignature, kOpenID));
  fOpenInSafariButton = NSButton(vxo::cocoa::ControlOf(w, kSignature, kBrowserID));
  // Nothing is selected yet; outlineViewSelectionDidChange enables both buttons once a template
  // is.
  fOkButton.setEnabled(false);
  fOpenInSafariButton.setEnabled(false);
  const EventTypeSpec events[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}};
  InstallWindowEventHandler(w, NewEventHandlerUPP(HandleWindowEvent), 2, events, this, &fWindowHandler);

  // This makes windowShouldClose refuse, so the close box does not take the window away.
  fStopModalOnClose = true;
  // The copied URL is owned here and released in the destructor. If the page is missing it is
  // null, and ShowUnselectedPage does nothing.
  fUnselectedURL = CFBundleCopyResourceURL(CFBundleGetMainBundle(), CFSTR("unselected"), CFSTR("html"), nullptr);
  ShowUnselectedPage();
  SInt32 mode = 0;
  QueryPreferenceDefault('AUTL', mode, SInt32(0));
  fAutoLoadPopup.selectItemAtIndex(MapAutoLoadModeToMenuItemIndex(mode));
  fWindow->makeKeyAndOrderFront();
  dprintf_level(3, "KDXTemplateWindowController: the templates window is shown (%zu categories)\n",
                fCategoryNames.size());
  return !fWasCancelled;
}

void KDXTemplateWindowController::ShowUnselectedPage() {
  if (fUnselectedURL != nullptr) fWebView.loadURL(fUnselectedURL);
}

// ---- the outline

long KDXTemplateWindowController::numberOfChildrenOfItem(NSOutlineView*, void* item) {
  // A null item stands for the root, whose children are the categories. A template has no
  // children.
  if (item == nullptr) return long(fCategoryNames.size());
  return IsCategory(item) ? long(static_cast<TemplateList*>(item)->size()) : 0;
}

bool KDXTemplateWindowController::isItemExpandable(NSOutlineView*, void* item) { return IsCategory(item); }

// The index for a category follows the sorted name list, not the map. An index out of range gives
// null.
void* KDXTemplateWindowController::childOfItem(NSOutlineView*, long index, void* item) {
  if (item == nullptr)
    return index >= 0 && index < long(fCategoryNames.size()) ? categoryItem(fCategoryNames[size_t(index)]) : nullptr;
  if (!IsCategory(item)) return nullptr;
  auto* list = static_cast<TemplateList*>(item);
  return index >= 0 && index < long(list->size()) ? (*list)[size_t(index)].get() : nullptr;
}

std::string KDXTemplateWindowController::objectValueForItem(NSOutlineView*, void* item) {
  for (const auto& [category, templates] : fCategoryList) {
    if (item == &templates) return category;
    for (const auto& t : templates)
      if (item == t.get()) return t->templateName();
  }
  return std::string();
}

bool KDXTemplateWindowController::shouldSelectItem(NSOutlineView* view, void* item) {
  const UInt32 now = TickCount();
  // With queries at ticks 100, 105 and 120, the first toggles a category, the second is 5 ticks
  // later and only counts up, and the third is 20 ticks after the first and toggles again. The
  // stored time stays that of the first query. Unsigned subtraction keeps the difference right
  // when the tick count wraps.
  if (item == fLastShouldSelectItem && now - fLastShouldSelectTime < kClickTicks) {
    ++fLastShouldSelectCount;
  } else {
    fLastShouldSelectItem = item;
    fLastShouldSelectCount = 0;
    fLastShouldSelectTime = now;
  }
  if (!IsCategory(item)) return true;
  if (fLastShouldSelectCount == 0 && view != nullptr) {
    if (view->isItemExpanded(item))
      view->collapseItem(item);
    else
      view->expandItem(item);
  }
  // A category opens or closes on a click but never becomes the selection.
  return false;
}

VXOTemplate* KDXTemplateWindowController::SelectedTemplate() const {
  void* item = fOutline != nullptr ? fOutline->selectedItem() : nullptr;
  return item != nullptr && !IsCategory(item) ? static_cast<VXOTemplate*>(item) : nullptr;
}

void KDXTemplateWindowController::outlineViewSelectionDidChange(NSOutlineView*) {
  VXOTemplate* selected = SelectedTemplate();
  fOkButton.setEnabled(selected != nullptr);
  fOpenInSafariButton.setEnabled(selected != nullptr);
  if (selected == nullptr)
    ShowUnselectedPage();
  else
    fWebView.loadURL(selected->descriptionURL());
}

bool KDXTemplateWindowController::decidePolicyForNavigationAction(WebView*, CFURLRef url) {
  if (url == nullptr) return false;
  const std::string text = vxo::cf::UTF8Of(CFURLGetString(url));
  // An address that is not a file goes to Launch Services, and the false keeps the description
  // view on its current page.
  if (text.rfind("file:", 0) != 0) {
    LSOpenCFURLRef(url, nullptr);
    return false;
  }
  // Files: the "unselected" page, or inside the selected template's wrapper.
  const std::string file = RealPathOf(url);
  if (file.empty()) return false;
  if (fUnselectedURL != nullptr && file == RealPathOf(fUnselectedURL)) return true;
  VXOTemplate* selected = SelectedTemplate();
  if (selected == nullptr) return false;
  std::error_code ec;
  // The trailing slash keeps a sibling out: "/T/Jazz/" does not match "/T/Jazz2/a.html". If
  // canonical fails, the string is just "/" and would match every absolute path, which is why ec
  // is tested before the comparison.
  const std::string wrapper = std::filesystem::canonical(selected->pathToWrapper(), ec).string() + "/";
  return !ec && file.compare(0, wrapper.size(), wrapper) == 0;
}

// ---- actions

void KDXTemplateWindowController::openInSafari() {
  // Launch Services chooses the application from the user's settings, so it need not be Safari.
  if (VXOTemplate* selected = SelectedTemplate()) LSOpenCFURLRef(selected->descriptionURL(), nullptr);
}

// Without a selected template, or when the console's document is of another type or absent, the
// window simply closes and no document changes. The selected template belongs to this controller,
// so it is used up before CloseAndRelease.
void KDXTemplateWindowController::handleOpen() {
  fWasCancelled = false;
  if (window() != nullptr) HideWindow(window());
  VXOTemplate* selected = SelectedTemplate();
  KDXVXOConsoleWindow* console = QueryVXOConsoleWindow();
  auto* document = console != nullptr ? dynamic_cast<VXOSystemDocument*>(console->QueryDocument()) : nullptr;
  if (selected != nullptr && document != nullptr) {
    FSSpec file{};
    // A file-not-found result still goes on to ReadFrom; the document is renamed and marked dirty
    // only if that succeeds.
    const OSErr err = vxo::carbon::FSSpecOfPath(selected->templatePath().c_str(), &file);
    // Not the document's own file: a save asks where to.
    if ((err == noErr || err == fnfErr) && document->ReadFrom(file, false)) {
      document->SetFilenameForWindows(KDXString(selected->templateName().c_str()));
      document->MarkDocumentDirty();
    }
  }
  CloseAndRelease();
}

void KDXTemplateWindowController::handleCancel() {
  fWasCancelled = true;
  // The popup is a control of the window, so its choice is read and stored before CloseAndRelease
  // destroys both.
  UpdatePreference('AUTL', MapMenuItemIndexToAutoLoadMode(SInt32(fAutoLoadPopup.indexOfSelectedItem())));
  CloseAndRelease();
}

bool KDXTemplateWindowController::windowShouldClose() {
  // No modal loop runs the window here: it stays up until Open or Cancel.
  return !fStopModalOnClose;
}

// The controller must have been made with new, and a caller must not touch a member after this
// returns.
void KDXTemplateWindowController::CloseAndRelease() { delete this; }

OSStatus KDXTemplateWindowController::HandleWindowEvent(EventHandlerCallRef, EventRef event, void* self) {
  auto* controller = static_cast<KDXTemplateWindowController*>(self);
  // noErr tells Carbon that the close was dealt with, so the standard handler does not close the
  // window; eventNotHandledErr would let it.
  if (GetEventClass(event) == kEventClassWindow)
    return controller->windowShouldClose() ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
  // The command starts zeroed, so if the parameter cannot be fetched the ID matches no case and
  // the event is passed on.
  HICommand command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  switch (command.commandID) {
    case kOpenCommand:
      // This deletes the controller, as Cancel does, so the result returned next is a constant and
      // not read from it.
      controller->handleOpen();
      return noErr;
    case kCancelCommand:
      controller->handleCancel();
      return noErr;
    case kBrowserCommand:
      controller->openInSafari();
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

// ---- showing it

bool KDXDisplayTemplateWindow() {
  vxo::cocoa::LoadCocoaRuntime();
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  bool shown = false;
  // While a controller exists, another call changes nothing and answers false. After a failed
  // display, the delete also resets gTemplateWindow through the destructor, so no stale pointer
  // remains.
  if (gTemplateWindow == nullptr) {
    gTemplateWindow = new KDXTemplateWindowController;
    gTemplateWindow->buildTemplateModel();
    shown = gTemplateWindow->display();
    // A window that could not be shown must not block the next one.
    if (!shown) delete gTemplateWindow;
  }
  pool->release();
  return shown;
}
