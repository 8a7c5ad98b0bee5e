/*
 * Lets the user pick and manage parameter presets from a popup whose submenus are the categories
 * of a preset server. A choice goes from DoMenuPopup to Choose, which either selects a stored
 * preset and applies its block through the handler, or runs a command. UnderlyingDataTouched then
 * compares the handler's data with the selected block and sets fModified, which the readout shows
 * in italics. Widget and handler each remember the selection, and UnderlyingDataTouched adopts the
 * handler's, so HandlePresetSelection and SaveParamsAs tell the handler first. The popup also
 * observes its server, to follow changes made through other popups.
 */
#include "console/KDXHierarchicalParamPopup.h"

#include <algorithm>
#include <new>
#include <string>

#include "console/KDXHierarchicalParamServer.h"
#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXMenu.h"
#include "framework/KDXStandardDialogs.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr const char* kMenuFontName = "Lucida Grande";
constexpr SInt16 kMenuFontSize = 10;
// A name that begins with a hyphen is shown with an en dash (U+2013) in
// its place, so that it never reads as a separator.
constexpr const char* kEnDash = "\xE2\x80\x93";

// Gives an empty string for a KDXString without storage, since a std::string must not be built
// from a null pointer.
std::string Text(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }

// Appends an item whose text is shown as it is: no localisation, no menu
// meta characters.
void AddLiteral(KDXMenu& menu, const std::string& text) {
  // UTF-8 goes first because it refuses bytes that are not valid UTF-8; such a name is then read
  // as MacRoman. A text that neither accepts adds no item.
  CFStringRef cf = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  if (cf == nullptr) cf = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingMacRoman);
  if (cf == nullptr) return;
  // Inserting after the last item appends: in a menu of five items the new one becomes item 6.
  InsertMenuItemTextWithCFString(menu.QueryMenuRef(), cf, CountMenuItems(menu.QueryMenuRef()),
                                 kMenuItemAttrIgnoreMeta, 0);
  CFRelease(cf);
}

FSSpec ParameterDirectory(const char* name) {
  return gApplication != nullptr ? gApplication->GetParameterDirectory(name) : KDXParameterDirectory(name);
}

}  // namespace

// One scrap serves all popups of this class, so a block copied in one can be pasted in another
// whose server has the same magic.
KDXParamBlock KDXHierarchicalParamPopup::sfParameterScrap;

// ---- construction

KDXHierarchicalParamPopup::KDXHierarchicalParamPopup(const KDXRect& bounds, const KDXString& title,
                                                     KDXWidgetHost* host, const FSSpec& folder, UInt32 magic)
    : KDXPopupReadout(bounds, title, host, CFSTR("VXOConsoleMenus"), CFSTR("ParameterSelectionMenu")),
      fServer(new KDXHierarchicalParamServer(folder, magic)) {
  FinishConstruction();
}

KDXHierarchicalParamPopup::KDXHierarchicalParamPopup(const KDXRect& bounds, const KDXString& title,
                                                     KDXWidgetHost* host, KDXHierarchicalParamServer* server)
    : KDXPopupReadout(bounds, title, host, CFSTR("VXOConsoleMenus"), CFSTR("ParameterSelectionMenu")),
      fServer(server),
      fServerShared(true) {
  FinishConstruction();
}

// The common end of both constructors. The fixed items are counted before the build helper is
// installed, because the helper appends the categories and trims back to this count; counted after
// a build, categories would pass for fixed items. Without a popup the count is 0.
void KDXHierarchicalParamPopup::FinishConstruction() {
  KDXMenu* menu = fPopup != nullptr ? fPopup->QueryMenu() : nullptr;
  fFixedItemCount = menu != nullptr ? menu->GetNumberOfItems() : 0;
  // The menu opens on its factory-default item.
  fState = SInt32(kFactoryDefaultItem);
  SetRespondsToWheel(false);
  if (fPopup != nullptr) fPopup->SetBuildHelper(&BuildHierarchicalParamPopup, this);
  if (fServer != nullptr) fServer->AddObserver(this);
}

// The popup leaves the server's observers before anything is deleted, so a shared server that
// lives on keeps no pointer to it. Only a server that is not shared is deleted here.
KDXHierarchicalParamPopup::~KDXHierarchicalParamPopup() {
  if (fServer != nullptr) fServer->RemoveObserver(this);
  if (!fServerShared) delete fServer;
  delete fHandler;
  // Items of the popup's menu may still hold the submenus: each keeps a
  // reference of its own, so the menus go whichever goes first.
  for (KDXMenu* m : fCategoryMenus) delete m;
}

// ---- accessors

void KDXHierarchicalParamPopup::SetParamServer(KDXHierarchicalParamServer* server) {
  if (server == fServer) return;
  if (fServer != nullptr) fServer->RemoveObserver(this);
  fServer = server;
  if (fServer != nullptr) fServer->AddObserver(this);
  UpdateParent();
}

// A server that goes first is forgotten, so that neither later queries nor the destructor touch
// it. With fServer null the readout says n/a and the commands that need a library do nothing.
void KDXHierarchicalParamPopup::PresetLibraryGone(KDXHierarchicalParamServer* server) {
  if (server == fServer) fServer = nullptr;
}

void KDXHierarchicalParamPopup::PresetLibraryChanged(KDXHierarchicalParamServer* server, Change change,
                                                     SInt32 category, SInt32 entry) {
  if (server != fServer) return;
  // The selection as the handler remembers it, which the re-evaluation
  // below would take back.
  KDXHierarchicalParamPopupSelection s = QueryCurrentSelection();
  if (fHandler != nullptr) fHandler->GetCurrentSelection(s);
  const bool stored = s.fActiveEntry != 0 && s.fNoEntry == 0;
  bool moved = false, shown = false;
  // Only a stored preset is followed: the other states name no entry.
  switch (change) {
    // Entries behind the deleted one move up a place. With entry 5 selected, deleting entry 3 of
    // the same category makes the selection 4, deleting 5 leaves nothing selected, and deleting 6
    // or an entry of another category changes nothing.
    case kEntryDeleted:
      if (!stored || s.fCurrentCategory != category || s.fCurrentSetting < entry) break;
      if (s.fCurrentSetting == entry)
        s.fActiveEntry = 0, s.fNoEntry = 1;
      else
        --s.fCurrentSetting;
      moved = true;
      break;
    // The same for categories: with category 2 selected, deleting category 0 makes it 1 and keeps
    // the entry index, while deleting 2 itself leaves nothing selected.
    case kCategoryDeleted:
      if (!stored || s.fCurrentCategory < category) break;
      if (s.fCurrentCategory == category)
        s.fActiveEntry = 0, s.fNoEntry = 1;
      else
        --s.fCurrentCategory;
      moved = true;
      break;
    // The indices still hold, but the name shown or the block compared with has changed, so the
    // readout and fModified are worked out again.
    case kEntryRenamed:
    case kEntryBlockChanged:
      shown = stored && s.fCurrentCategory == category && s.fCurrentSetting == entry;
      break;
    // Additions move no index, which holds as long as the server puts new items at the end;
    // SaveParamsAs counts on the same order for entries.
    case kEntryAdded:
    case kCategoryAdded:
      break;
  }
  if (moved) {
    // The handler gets the moved selection before UnderlyingDataTouched runs below, because that
    // call adopts whatever the handler answers.
    if (fHandler != nullptr) fHandler->SetCurrentSelection(s);
    fCategory = s.fCurrentCategory;
    fEntry = s.fCurrentSetting;
    fStoredEntrySelected = s.fActiveEntry != 0;
    fNothingSelected = s.fNoEntry != 0;
  }
  if (!moved && !shown) return;
  UnderlyingDataTouched();
  UpdateParent();
}

// The popup owns its handler and deletes the one it replaces. The same pointer must return early,
// or the handler would be deleted and then kept. fModified is not worked out here but at the next
// UnderlyingDataTouched.
void KDXHierarchicalParamPopup::SetHandler(ParameterBlockHandler* handler) {
  if (handler == fHandler) return;
  delete fHandler;
  fHandler = handler;
}

KDXHierarchicalParamPopupSelection KDXHierarchicalParamPopup::QueryCurrentSelection() const {
  return KDXHierarchicalParamPopupSelection{fCategory, fEntry, fStoredEntrySelected ? 1 : 0, fNothingSelected ? 1 : 0};
}

// Takes over a selection without applying its block or telling the handler. The early return is
// what ends the recursion: this method and UnderlyingDataTouched call each other until the handler
// answers with what is already selected.
void KDXHierarchicalParamPopup::SetCurrentSelection(const KDXHierarchicalParamPopupSelection& s) {
  const bool stored = s.fActiveEntry != 0, nothing = s.fNoEntry != 0;
  if (s.fCurrentCategory == fCategory && s.fCurrentSetting == fEntry && stored == fStoredEntrySelected &&
      nothing == fNothingSelected)
    return;
  fCategory = s.fCurrentCategory;
  fEntry = s.fCurrentSetting;
  fStoredEntrySelected = stored;
  fNothingSelected = nothing;
  UnderlyingDataTouched();
  Draw();
  FlushParent();
}

// The length is cleared first, so the early return gives null with length 0 when there is no
// server or no stored preset is selected.
const UInt8* KDXHierarchicalParamPopup::SelectedBlock(size_t& length) const {
  length = 0;
  if (fServer == nullptr || !fStoredEntrySelected) return nullptr;
  return fServer->QueryNthEntryBlock(fCategory, fEntry, &length);
}

// The handler's selection is adopted before the comparison, which would otherwise use the block of
// the preset selected before. Without a stored preset the handler's data are compared with the
// factory block, also when nothing is selected. The parent is updated here only when fModified
// flips.
void KDXHierarchicalParamPopup::UnderlyingDataTouched() {
  if (fHandler == nullptr) return;
  KDXHierarchicalParamPopupSelection s = QueryCurrentSelection();
  SetCurrentSelection(fHandler->GetCurrentSelection(s));
  const bool was = fModified;
  size_t length = 0;
  const UInt8* block = SelectedBlock(length);
  fModified = fStoredEntrySelected ? !fHandler->CompareBlock(block, length) : !fHandler->CompareWithFactoryBlock();
  if (fModified != was) UpdateParent();
}

// ---- the readout

void KDXHierarchicalParamPopup::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  if (fCustomFont == nullptr) {
    // The readout's font, a copy of the host's current one, made where
    // the readout would make it.
    FocusParent();
    fCustomFont = new (std::nothrow) KDXFont();
    UnfocusParent();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  // The font is kept between draws, so it goes back to plain first; otherwise the italics of a
  // modified setting would remain after it was saved.
  fCustomFont->Plain();
  if (fModified) fCustomFont->Italic();
  KDXPopupReadout::Draw();
}

void KDXHierarchicalParamPopup::QueryCurrentStateDescription(KDXString& text) {
  // Two flags make three states: a stored entry wins, neither flag means the factory default, and
  // fNothingSelected alone means n/a. Without a server it is n/a whatever the flags say.
  if (fServer != nullptr && fStoredEntrySelected) {
    fServer->QueryNthEntryName(fCategory, fEntry, text);
  } else if (fServer != nullptr && !fNothingSelected) {
    text = "Factory Default";
    KDXLocalizeString(text);
  } else {
    text = "n/a";
  }
}

// ---- the menu

long KDXHierarchicalParamPopup::BuildHierarchicalParamPopup(KDXMenu* menu, void* popup) {
  auto* self = static_cast<KDXHierarchicalParamPopup*>(popup);
  if (menu == nullptr || self == nullptr) return 0;
  // Trimming first makes the build repeatable: the categories of an earlier build go before the
  // present ones are appended.
  menu->TrimMenuTo(short(self->fFixedItemCount));
  KDXHierarchicalParamServer* server = self->fServer;
  if (server == nullptr) return menu->GetNumberOfItems();
  // The cap keeps the submenu ids within 1 to kMaxCategoryMenus, since Choose takes a higher id
  // for the main menu. Categories beyond the cap are not shown.
  const SInt32 count = std::min<SInt32>(server->QueryNumberOfCategories(), SInt32(kMaxCategoryMenus));
  // Submenus are made as needed and reused by later builds, each with an id one above its index:
  // category 0 has id 1. When categories are deleted the spare menus stay in the vector.
  while (SInt32(self->fCategoryMenus.size()) < count)
    self->fCategoryMenus.push_back(new KDXMenu(short(self->fCategoryMenus.size() + 1), 0));

  // These commands are enabled only while a stored preset is selected. The item constants count
  // from 0 and menu items from 1, hence the added 1.
  const bool stored = self->fStoredEntrySelected;
  for (long item : {kSaveItem, kRenameItem, kDeleteItem, kDeleteCategoryItem})
    menu->SetItemEnable(short(item + 1), stored);
  // Paste needs a block of the server's kind, told by its magic. The test for an empty scrap comes
  // first, so no magic is looked for in a block without bytes.
  const KDXParamBlock& scrap = sfParameterScrap;
  menu->SetItemEnable(short(kPasteItem + 1),
                      !scrap.empty() && KDXQueryBlockMagic(scrap.data(), scrap.size()) == server->QueryMagic());

  KDXFont font(kMenuFontName, kMenuFontSize);
  for (SInt32 c = 0; c < count; ++c) {
    KDXMenu& sub = *self->fCategoryMenus[size_t(c)];
    sub.TrimMenuTo(0);
    for (SInt32 e = 0; e < server->QueryNumberOfCategoryEntries(c); ++e) {
      KDXString name;
      server->QueryNthEntryName(c, e, name);
      std::string shown = Text(name);
      if (!shown.empty() && shown[0] == '-') shown.replace(0, 1, kEnDash);
      AddLiteral(sub, shown);
    }
    // Both the current preset and its category are made bold, so the way to it can be seen from
    // the main menu.
    const bool current = stored && c == self->fCategory;
    if (current) sub.SetItemStyle(short(self->fEntry + 1), KDXFont::kBold);
    AddLiteral(*menu, Text(server->QueryNthCategoryName(c)));
    const short item = menu->GetNumberOfItems();
    // The submenu goes with its item, not into the menu list, whose other
    // menus (the bar's among them) may use the same ids.
    SetMenuItemHierarchicalMenu(menu->QueryMenuRef(), MenuItemIndex(item), sub.QueryMenuRef());
    if (current) menu->SetItemStyle(item, KDXFont::kBold);
    sub.SetMenuFont(font);
  }
  return menu->GetNumberOfItems();
}

// Drops the category items, and with them their hold on the submenus, once the menu has closed.
// The next build appends them again.
void KDXHierarchicalParamPopup::RemovePopupsFromMenuList() {
  if (KDXMenu* menu = fPopup != nullptr ? fPopup->QueryMenu() : nullptr) menu->TrimMenuTo(short(fFixedItemCount));
}

// Submenu ids and items count from 1, categories and entries from 0: item 3 of submenu 2 selects
// category 1, entry 2. A higher id is the main menu's, where item 1 is command 0. The four
// selection fields must be set before HandlePresetSelection, which reads them.
void KDXHierarchicalParamPopup::Choose(KDXMenuChoice choice) {
  const long menuID = long(choice & 0xFFFF), item = long(SInt16(choice >> 16));
  if (menuID > kMaxCategoryMenus) {
    HandleControlSelection(item - 1);
    return;
  }
  fCategory = SInt32(menuID - 1);
  fEntry = SInt32(item - 1);
  fStoredEntrySelected = true;
  fNothingSelected = false;
  HandlePresetSelection();
}

// Opens the menu without a click, from a point just inside the widget's top left corner. The popup
// first gets the present bounds and the item to open on; fState counts from 0, so 0 becomes item
// 1. A menu closed without a valid choice changes no selection.
void KDXHierarchicalParamPopup::DoMenuPopup() {
  if (fPopup == nullptr) return;
  fPopup->SetWidgetBounds(fBounds);
  fPopup->SelectNthItem(short(fState + 1));
  fPopup->DelegatedHitTest(nullptr, KDXPoint(fBounds.left + 1, fBounds.top + 1));
  if (fPopup->QueryWasLastHitValid()) Choose(fPopup->QueryLastChoice());
  Draw();
  FlushParent();
  RemovePopupsFromMenuList();
}

void KDXHierarchicalParamPopup::DoMenuPopup(const KDXPoint& point) {
  if (fPopup == nullptr) return;
  fPopup->SetWidgetBounds(fBounds);
  fPopup->SelectNthItem(short(fState + 1));
  fPopup->DelegatedHitTest(nullptr, point);
  if (fPopup->QueryWasLastHitValid()) Choose(fPopup->QueryLastChoice());
  RemovePopupsFromMenuList();
}

void KDXHierarchicalParamPopup::HandleControlSelection(long item) {
  switch (item) {
    // Without a stored preset there is no entry to overwrite, so Save asks for a name and category
    // as Save As does.
    case kSaveItem:
      if (fStoredEntrySelected)
        SaveParamsToCurrentEntry();
      else
        SaveParamsAs();
      break;
    case kSaveAsItem: SaveParamsAs(); break;
    case kRenameItem: RenameCurrentParams(); break;
    case kDeleteItem: DeleteCurrentParams(); break;
    case kNewCategoryItem: AddCategory(); break;
    case kDeleteCategoryItem: DeleteCurrentCategory(); break;
    case kCopyItem: CopyParamsToScrap(); break;
    case kPasteItem: PasteParamsFromScrap(); break;
    case kFactoryDefaultItem: DoFactoryDefault(); break;
    default: break;
  }
}

// ---- the commands

bool KDXHierarchicalParamPopup::Failed(OSErr err, const char* what, const KDXString& name) const {
  // Answers true once the user has been told of the error, so that callers return at once and
  // leave the selection as it was. The phrase in what completes the sentence, as in: Could not
  // save the setting "Kick" (error -48).
  if (err == noErr) return false;
  std::string message;
  if (err == bdNamErr)
    message = "\"" + Text(name) + "\" cannot be the name of a folder.";
  else
    message = std::string("Could not ") + what + " \"" + Text(name) + "\" (error " + std::to_string(err) + ").";
  KDXReportMessage(message.c_str());
  return true;
}

void KDXHierarchicalParamPopup::HandlePresetSelection() {
  if (fHandler == nullptr) return;
  // The handler learns the selection before UnderlyingDataTouched asks for it back; a handler that
  // still remembered the old one would undo the choice.
  fHandler->SetCurrentSelection(QueryCurrentSelection());
  size_t length = 0;
  const UInt8* block = SelectedBlock(length);
  fHandler->SetBlock(block, length);
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::SaveParamsToCurrentEntry() {
  if (fHandler == nullptr || fServer == nullptr || !fStoredEntrySelected) return;
  KDXString name;
  fServer->QueryNthEntryName(fCategory, fEntry, name);
  if (Failed(fServer->UpdateNthEntryBlock(fCategory, fEntry, fHandler->GetBlock()), "save the setting", name)) return;
  // The comparison now runs against the block just saved, so the italics go when the two match.
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::SaveParamsAs() {
  if (fHandler == nullptr || fServer == nullptr) return;
  // A new entry needs a category to go into, so an empty library first gets one named Default. If
  // that fails, no dialog appears.
  if (fServer->QueryNumberOfCategories() == 0 &&
      Failed(fServer->AddCategory(KDXString("Default")), "make the category", KDXString("Default")))
    return;
  KDXMenu categories;
  categories.SetTitle(KDXString("Category:"));
  for (SInt32 c = 0; c < fServer->QueryNumberOfCategories(); ++c)
    AddLiteral(categories, Text(fServer->QueryNthCategoryName(c)));
  // The dialog starts on the category of the current selection, or on the first one when that
  // index is out of range, as it can be after the last category was deleted.
  const SInt32 current = fCategory >= 0 && fCategory < fServer->QueryNumberOfCategories() ? fCategory : 0;
  categories.SetLastSelectedItem(short(current + 1));
  KDXString proposal;
  QueryCurrentStateDescription(proposal);
  proposal += KDXString(" Copy");
  KDXString name;
  SInt32 category = 0;
  {
    // The dialog has a scope of its own, so it is gone before the entry is written or an error is
    // shown. Its category answer counts from 1: the third item is category 2.
    KDXPopupStringSelectionDialog dialog(KDXString("Select name and category for new setting:"), &categories, proposal);
    if (dialog.WasCancelled()) return;
    category = SInt32(dialog.QueryResponse()) - 1;
    dialog.QueryStringResponse(name);
  }
  if (Failed(fServer->AddEntry(category, name, fHandler->GetBlock()), "save the setting", name)) return;
  fCategory = category;
  // The new entry is taken to be the last of its category: with five entries after the save,
  // fEntry is 4.
  fEntry = fServer->QueryNumberOfCategoryEntries(category) - 1;
  fStoredEntrySelected = true;
  fNothingSelected = false;
  // The saved setting is the current one: told to the handler, or the
  // readout would take back the selection it remembers.
  fHandler->SetCurrentSelection(QueryCurrentSelection());
  UnderlyingDataTouched();
  UpdateParent();
}

void KDXHierarchicalParamPopup::RenameCurrentParams() {
  if (fServer == nullptr || !fStoredEntrySelected) return;
  KDXString name;
  fServer->QueryNthEntryName(fCategory, fEntry, name);
  KDXString answer;
  {
    KDXStringRequestDialog dialog(KDXString("Enter new name for setting:"), name);
    if (dialog.WasCancelled()) return;
    dialog.QueryResponse(answer);
  }
  if (Failed(fServer->UpdateNthEntryName(fCategory, fEntry, answer), "rename the setting to", answer)) return;
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::AddCategory() {
  if (fServer == nullptr) return;
  KDXString proposal("");
  if (fStoredEntrySelected) fServer->QueryNthEntryName(fCategory, fEntry, proposal);
  KDXString answer;
  {
    KDXStringRequestDialog dialog(KDXString("Enter new name for category:"), proposal);
    if (dialog.WasCancelled()) return;
    dialog.QueryResponse(answer);
  }
  if (Failed(fServer->AddCategory(answer), "make the category", answer)) return;
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::DeleteCurrentParams() {
  if (fServer == nullptr || !fStoredEntrySelected) return;
  KDXString name;
  fServer->QueryNthEntryName(fCategory, fEntry, name);
  // Holding Option skips the question and deletes at once.
  if (!KDXIsOptionKeyDown()) {
    std::string question = "Do you really want to delete preset '" + Text(name) + "'? This operation is not undoable.";
    std::string ok = "Delete", cancel = "Cancel";
    KDXDeleteDialog dialog(question.data(), ok.data(), cancel.data());
    if (dialog.WasCancelled()) return;
  }
  if (Failed(fServer->DeleteNthEntry(fCategory, fEntry), "delete the setting", name)) return;
  // The index may now name the preset that followed, so the stored flag has to go before a block
  // is looked up again. The handler is told the same state, no active entry and nothing selected,
  // before UnderlyingDataTouched asks it.
  fNothingSelected = true;
  fStoredEntrySelected = false;
  if (fHandler != nullptr) fHandler->SetCurrentSelection(KDXHierarchicalParamPopupSelection{fCategory, fEntry, 0, 1});
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::DeleteCurrentCategory() {
  if (fServer == nullptr || !fStoredEntrySelected) return;
  // The category deleted is the one the selected preset belongs to, which is why a stored preset
  // must be selected. Its name is fetched beforehand, for the question and for a failure message.
  const KDXString name = fServer->QueryNthCategoryName(fCategory);
  if (!KDXIsOptionKeyDown()) {
    std::string question = "Do you really want to delete category '" + Text(name) +
                           "' and all the associated presets? This operation is not undoable.";
    std::string ok = "Delete", cancel = "Cancel";
    KDXDeleteDialog dialog(question.data(), ok.data(), cancel.data());
    if (dialog.WasCancelled()) return;
  }
  if (Failed(fServer->DeleteNthCategory(fCategory), "delete the category", name)) return;
  fNothingSelected = true;
  fStoredEntrySelected = false;
  if (fHandler != nullptr) fHandler->SetCurrentSelection(KDXHierarchicalParamPopupSelection{fCategory, fEntry, 0, 1});
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::CopyParamsToScrap() {
  if (fHandler == nullptr) return;
  KDXParamBlock block = fHandler->GetBlock();
  // An empty block is not copied, so the earlier scrap stays available.
  if (!block.empty()) sfParameterScrap = std::move(block);
}

void KDXHierarchicalParamPopup::PasteParamsFromScrap() {
  // A copy: the handler may copy again while it applies this one.
  const KDXParamBlock scrap = sfParameterScrap;
  // The menu's test is repeated, so a block with another magic does not reach the handler from
  // here, however the command was called.
  if (fHandler == nullptr || fServer == nullptr || scrap.empty() ||
      KDXQueryBlockMagic(scrap.data(), scrap.size()) != fServer->QueryMagic())
    return;
  fNothingSelected = true;
  fStoredEntrySelected = false;
  fHandler->SetBlock(scrap.data(), scrap.size());
  UnderlyingDataTouched();
}

void KDXHierarchicalParamPopup::DoFactoryDefault() {
  // Category and entry keep their values although no preset is selected now, so SaveParamsAs still
  // starts on the category used last.
  fStoredEntrySelected = false;
  fNothingSelected = false;
  fModified = false;
  if (fHandler == nullptr) return;
  fHandler->SetCurrentSelection(KDXHierarchicalParamPopupSelection{fCategory, fEntry, 0, 0});
  const KDXParamBlock factory = fHandler->GetFactoryBlock();
  fHandler->SetBlock(factory.data(), factory.size());
}

// ---- the transparent popup

bool KDXTransparentHierarchicalParamPopup::DelegatedHitTest(TWind*, const KDXPoint& point) {
  // A disabled popup leaves the click to others. Otherwise the click counts as handled even when
  // no item was chosen, and Touch and Release enclose the whole menu call.
  if (!fEnabled) return false;
  Touch();
  DoMenuPopup(point);
  Release();
  return true;
}

// ---- creators

namespace {
// Both stay null until KDXSharedParamControlPopupCreator makes the server for the first popup of
// that kind.
KDXHierarchicalParamServer* gInputServer = nullptr;
KDXHierarchicalParamServer* gOutputServer = nullptr;
}  // namespace

// Each block joins a folder and a magic to the address of a server pointer, so that the creator
// can store the server it makes and popups made from the same block share it.
KDXSharedParamPopupBlock gInputParamPopupParams{"Inputs", 'inpp', &gInputServer};
KDXSharedParamPopupBlock gOutputParamPopupParams{"Outputs", 'outp', &gOutputServer};

// Each popup made here gets a server of its own for the block's folder. Without a block no widget
// is made and the assertion fails.
KDXWidget* KDXParamControlPopupCreator(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                                       void* params) {
  const auto* b = static_cast<const KDXParamPopupBlock*>(params);
  KDXWidget* w = b != nullptr ? new (std::nothrow) KDXHierarchicalParamPopup(bounds, title, host,
                                                                            ParameterDirectory(b->folder), b->magic)
                              : nullptr;
  KDXAssertText(w != nullptr, "w != NULL", "Creating a parameter popup");
  return w;
}

KDXWidget* KDXSharedParamControlPopupCreator(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                                             void* params) {
  const auto* b = static_cast<const KDXSharedParamPopupBlock*>(params);
  KDXWidget* w = nullptr;
  if (b != nullptr && b->server != nullptr) {
    // The first popup of a block makes the server and later ones find it. As they observe the same
    // library, a preset deleted in one popup also moves the selection of the others. The server
    // outlasts the popups, whose destructor leaves a shared one alone.
    if (*b->server == nullptr) *b->server = new KDXHierarchicalParamServer(ParameterDirectory(b->folder), b->magic);
    w = new (std::nothrow) KDXHierarchicalParamPopup(bounds, title, host, *b->server);
  }
  KDXAssertText(w != nullptr, "w != NULL", "Creating a shared parameter popup");
  return w;
}
