/*
 * Builds menus and windows with controls from a JSON interface file in the application's resources
 * folder. CreateNibReference reads and parses the file once into an OpaqueIBNibRef; later calls
 * look entries up by name in that tree and leave it unchanged. MakeMenu builds a menu and recurses
 * for its submenus. CreateWindowFromNib hands a window's controls one by one to AddNibControl,
 * which goes back to CreateMenuFromNib for a control with a menu. The reference must stay valid
 * during these calls and is freed by DisposeNibReference. A build that fails midway disposes its
 * half-made menu or window.
 */
#include "platform/carbon/Nib.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/carbon/Controls.h"
#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/Files.h"
#include "platform/core/SystemLog.h"

// The parsed file behind an IBNibRef. ParseNibText creates it after checking that root is an
// object, so the other functions search root by key without testing that again.
struct OpaqueIBNibRef {
  nlohmann::json root;
};

namespace {

// 16 times 1,048,576, that is 16,777,216 bytes; ReadFile passes it on as the size limit for one
// interface file.
constexpr size_t kMaxNibFileBytes = size_t(16) << 20;

// Through the File Manager's open, so that a FIFO named like an interface
// file is refused rather than blocking.
bool ReadFile(const std::string& path, std::string& out) {
  return vxo::carbon::ReadRegularFile(path.c_str(), kMaxNibFileBytes, out) == noErr;
}

// "abcd" -> 'abcd'; anything but four bytes is refused.
bool CommandCode(const nlohmann::json& value, OSType& out) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  if (s.size() != 4) return false;
  out = 0;
  // The first character ends in the highest byte: "abcd" gives 0x61626364. The UInt8 cast keeps a
  // byte of 0x80 or above from being sign-extended over the bytes already shifted in.
  for (char c : s) out = (out << 8) | UInt8(c);
  return true;
}

// A missing key and a value that is not a string both give "", so a mistyped "title" or "text" is
// treated as absent and does not refuse the entry.
std::string StringOr(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

namespace vxo {

// The text need not end in a zero byte, since length bounds it. The result is allocated here and
// belongs to the caller, who frees it with DisposeNibReference; error is written just on failure.
IBNibRef ParseNibText(const char* text, size_t length, std::string& error) {
  // The last argument turns exceptions off, so bad syntax comes back as a discarded value, which
  // the next test turns into a null result.
  nlohmann::json root = nlohmann::json::parse(text, text + length, nullptr, false);
  if (root.is_discarded()) {
    error = "not JSON";
    return nullptr;
  }
  if (!root.is_object()) {
    error = "the top level is not an object";
    return nullptr;
  }
  // A file without "menus" is accepted, as it may hold just windows. The shape of "windows" is not
  // tested here but in CreateWindowFromNib, when a window is asked for.
  auto menus = root.find("menus");
  if (menus != root.end() && !menus->is_object()) {
    error = "\"menus\" is not an object";
    return nullptr;
  }
  return new OpaqueIBNibRef{std::move(root)};
}

}  // namespace vxo

// An unreadable file and a malformed one give the same result code; the malformed one also leaves
// its path and the reason in the system log. After the argument check *outNibRef is null unless
// the call succeeds.
OSStatus CreateNibReference(const char* nibName, IBNibRef* outNibRef) {
  if (outNibRef == nullptr || nibName == nullptr || nibName[0] == '\0') return paramErr;
  *outNibRef = nullptr;
  // The name "Main" leads to "Main.nib.json" directly under the resources folder.
  std::string path = vxo::ApplicationResourcesFolder() + "/" + nibName + ".nib.json";
  std::string text;
  if (!ReadFile(path, text)) return kIBCarbonRuntimeCantFindNibFile;
  std::string error;
  IBNibRef nib = vxo::ParseNibText(text.data(), text.size(), error);
  if (nib == nullptr) {
    SystemLogWrite(LOG_WARNING, (path + ": " + error).c_str());
    return kIBCarbonRuntimeCantFindNibFile;
  }
  *outNibRef = nib;
  return noErr;
}

namespace {

// The top menu has depth 0 and depth 16 is still built, so a chain may be 17 menus long. A menu
// that names itself as a submenu is refused at depth 17, and each level above then disposes its
// own menu.
constexpr int kMaxSubmenuDepth = 16;

// The caller releases the result. Creation can return null, and CFRelease must not be given null,
// hence the test before each release. The explicit length lets text with an embedded zero through
// whole.
CFStringRef MakeCFString(const std::string& s) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                 kCFStringEncodingUTF8, false);
}

// Ties a word allowed in an item's "modifiers" array to the bit it sets.
struct NamedModifier {
  const char* name;
  UInt8 bit;
};
const NamedModifier kModifiers[] = {{"shift", kMenuShiftModifier},
                                    {"option", kMenuOptionModifier},
                                    {"control", kMenuControlModifier},
                                    {"noCommand", kMenuNoCommandModifier}};

// One item's optional fields; false when one of them is malformed.
bool ApplyItemFields(const nlohmann::json& entry, MenuRef menu, MenuItemIndex index) {
  // Fields are applied in turn as they are checked, so a refusal can leave the item partly set.
  // MakeMenu then disposes the whole menu, which is why nothing is undone here.
  if (auto key = entry.find("key"); key != entry.end()) {
    // The size is counted in UTF-8 bytes: "N" passes, while "é" takes two bytes and is refused, as
    // is an empty string.
    if (!key->is_string() || key->get_ref<const std::string&>().size() != 1) return false;
    SetMenuItemCommandKey(menu, index, false, UInt8(key->get_ref<const std::string&>()[0]));
  }
  if (auto mods = entry.find("modifiers"); mods != entry.end()) {
    if (!mods->is_array()) return false;
    // The names are collected by OR, so ["shift", "option"] gives both bits in either order and a
    // repeated name changes nothing. An empty array still sets kMenuNoModifiers.
    UInt8 bits = kMenuNoModifiers;
    for (const nlohmann::json& name : *mods) {
      bool found = false;
      for (const NamedModifier& m : kModifiers)
        if (name.is_string() && name.get_ref<const std::string&>() == m.name) bits |= m.bit, found = true;
      // Reached with found false for an unknown name and also for an element that is not a string.
      if (!found) return false;
    }
    SetMenuItemModifiers(menu, index, bits);
  }
  if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
    if (!enabled->is_boolean()) return false;
    // There is no call for true, so "enabled": true has the same effect as leaving the field out.
    if (!enabled->get<bool>()) DisableMenuItem(menu, index);
  }
  if (auto mark = entry.find("mark"); mark != entry.end()) {
    // The mark is a number, not a character, and must fit 16 bits. JSON has no hexadecimal, so a
    // check mark, U+2713, is written 10003.
    if (!mark->is_number_integer() || mark->get<SInt64>() < 0 || mark->get<SInt64>() > 0xFFFF) return false;
    SetItemMark(menu, index, CharParameter(mark->get<SInt64>()));
  }
  // A value other than true, even one of the wrong type, leaves the item shown and does not refuse
  // it.
  if (auto hidden = entry.find("hidden"); hidden != entry.end() && hidden->is_boolean() && hidden->get<bool>())
    ChangeMenuItemAttributes(menu, index, kMenuItemAttrHidden, 0);
  // An item's tag (what a Cocoa menu item's action reads) is its reference.
  if (auto tag = entry.find("tag"); tag != entry.end()) {
    // Tags run from 0 to 2147483647; a negative one is refused before it could turn into a large
    // unsigned reference.
    if (!tag->is_number_integer() || tag->get<SInt64>() < 0 || tag->get<SInt64>() > 0x7FFFFFFF) return false;
    SetMenuItemRefCon(menu, index, URefCon(tag->get<SInt64>()));
  }
  if (auto help = entry.find("help"); help != entry.end()) {
    if (!help->is_string()) return false;
    // The braces zero the record, so the content entries not filled in below hold no stray values.
    HMHelpContentRec rec{};
    rec.content[0].contentType = kHMCFStringContent;
    rec.content[0].tagCFString = MakeCFString(help->get<std::string>());
    HMSetMenuItemHelpContent(menu, index, &rec);
    if (rec.content[0].tagCFString) CFRelease(rec.content[0].tagCFString);
  }
  return true;
}

// Builds the named menu, then its items in file order, calling itself for each "submenu" name in
// the same "menus" object. A menu named by two items is built twice, once for each. *outMenu is
// set at the very end, so the caller sees a finished menu or null.
OSStatus MakeMenu(const nlohmann::json& menus, const std::string& name, int depth, MenuRef* outMenu) {
  *outMenu = nullptr;
  if (depth > kMaxSubmenuDepth) return kIBCarbonRuntimeObjectNotOfRequestedType;  // a submenu cycle
  auto found = menus.find(name);
  if (found == menus.end()) return kIBCarbonRuntimeCantFindObject;
  const nlohmann::json& m = *found;
  if (!m.is_object()) return kIBCarbonRuntimeObjectNotOfRequestedType;
  // The id is optional and defaults to 0. Its range is checked before the narrowing to SInt16, and
  // before a menu exists, so these returns have nothing to dispose.
  SInt16 id = 0;
  if (auto i = m.find("id"); i != m.end()) {
    if (!i->is_number_integer() || i->get<SInt64>() < -32768 || i->get<SInt64>() > 32767)
      return kIBCarbonRuntimeObjectNotOfRequestedType;
    id = SInt16(i->get<SInt64>());
  }
  MenuRef menu = nullptr;
  CreateNewMenu(id, 0, &menu);
  // From here on an error has to leave through fail, or the half-built menu would leak.
  auto fail = [&](OSStatus err) {
    DisposeMenu(menu);
    return err;
  };
  CFStringRef title = MakeCFString(StringOr(m, "title"));
  SetMenuTitleWithCFString(menu, title);
  if (title) CFRelease(title);
  if (auto hidden = m.find("hidden"); hidden != m.end() && hidden->is_boolean() && hidden->get<bool>())
    ChangeMenuAttributes(menu, kMenuAttrHidden, 0);
  if (auto items = m.find("items"); items != m.end()) {
    if (!items->is_array()) return fail(kIBCarbonRuntimeObjectNotOfRequestedType);
    for (const nlohmann::json& entry : *items) {
      if (!entry.is_object()) return fail(kIBCarbonRuntimeObjectNotOfRequestedType);
      auto separator = entry.find("separator");
      // A separator goes through the same steps as other items, so its other fields are still
      // checked and applied.
      const bool isSeparator = separator != entry.end() && separator->is_boolean() && separator->get<bool>();
      OSType command = 0;
      if (auto c = entry.find("command"); c != entry.end() && !CommandCode(*c, command))
        return fail(kIBCarbonRuntimeObjectNotOfRequestedType);
      CFStringRef text = MakeCFString(StringOr(entry, "text"));
      MenuItemIndex index = 0;
      // index receives the position of the new item; the field, submenu and help calls that follow
      // all need it, so the item has to be appended first.
      AppendMenuItemTextWithCFString(menu, text, isSeparator ? MenuItemAttributes(kMenuItemAttrSeparator) : 0u, command, &index);
      if (text) CFRelease(text);
      if (!ApplyItemFields(entry, menu, index)) return fail(kIBCarbonRuntimeObjectNotOfRequestedType);
      const std::string submenuName = StringOr(entry, "submenu");
      if (!submenuName.empty()) {
        MenuRef submenu = nullptr;
        // The error of the inner call is passed up as it is, so a misspelt submenu name makes the
        // whole menu fail with kIBCarbonRuntimeCantFindObject.
        if (OSStatus err = MakeMenu(menus, submenuName, depth + 1, &submenu); err != noErr) return fail(err);
        SetMenuItemHierarchicalMenu(menu, index, submenu);
        ReleaseMenu(submenu);  // the item holds it
      }
    }
  }
  *outMenu = menu;
  return noErr;
}

}  // namespace

OSStatus CreateMenuFromNib(IBNibRef nibRef, const char* menuName, MenuRef* outMenu) {
  if (nibRef == nullptr || menuName == nullptr || outMenu == nullptr) return paramErr;
  *outMenu = nullptr;
  // ParseNibText has made sure that "menus" is an object if present, so the one case left to
  // handle is its absence.
  auto menus = nibRef->root.find("menus");
  if (menus == nibRef->root.end()) return kIBCarbonRuntimeCantFindObject;
  return MakeMenu(*menus, menuName, 0, outMenu);
}

OSStatus SetMenuBarFromNib(IBNibRef nibRef, const char* menuBarName) {
  MenuRef bar = nullptr;
  // Null arguments are caught by CreateMenuFromNib. On an error the present root menu is left
  // alone, because SetRootMenu has not been called yet.
  if (OSStatus err = CreateMenuFromNib(nibRef, menuBarName, &bar); err != noErr) return err;
  SetRootMenu(bar);
  // Gives up the reference that CreateMenuFromNib returned; from here on the menu bar has to hold
  // the menu.
  ReleaseMenu(bar);
  return noErr;
}

// Null is allowed, since deleting a null pointer does nothing.
void DisposeNibReference(IBNibRef nibRef) { delete nibRef; }


namespace {

// Ties a word in the file to a constant. The same shape serves window classes, window attributes
// and control kinds, so Lookup can search all three tables.
struct NamedBits {
  const char* name;
  UInt32 bits;
};

const NamedBits kClasses[] = {
    {"alert", kAlertWindowClass},     {"movableAlert", kMovableAlertWindowClass}, {"modal", kModalWindowClass},
    {"movableModal", kMovableModalWindowClass}, {"floating", kFloatingWindowClass}, {"document", kDocumentWindowClass},
    {"utility", kUtilityWindowClass}, {"help", kHelpWindowClass},     {"sheet", kSheetWindowClass},
    {"toolbar", kToolbarWindowClass}, {"plain", kPlainWindowClass},   {"overlay", kOverlayWindowClass},
    {"sheetAlert", kSheetAlertWindowClass}, {"altPlain", kAltPlainWindowClass}, {"drawer", kDrawerWindowClass},
};

// Unlike the class names, several of these may be given for one window; CreateWindowFromNib joins
// their bits by OR.
const NamedBits kAttributes[] = {
    {"close", kWindowCloseBoxAttribute},
    {"horizontalZoom", kWindowHorizontalZoomAttribute},
    {"verticalZoom", kWindowVerticalZoomAttribute},
    {"fullZoom", kWindowFullZoomAttribute},
    {"collapse", kWindowCollapseBoxAttribute},
    {"resizable", kWindowResizableAttribute},
    {"standardDocument", kWindowStandardDocumentAttributes},
    {"standardFloating", kWindowStandardFloatingAttributes},
    {"compositing", kWindowCompositingAttribute},
    {"noShadow", kWindowNoShadowAttribute},
    {"hideOnSuspend", kWindowHideOnSuspendAttribute},
    {"standardHandler", kWindowStandardHandlerAttribute},
    {"hideOnFullScreen", kWindowHideOnFullScreenAttribute},
    {"inWindowMenu", kWindowInWindowMenuAttribute},
    {"liveResize", kWindowLiveResizeAttribute},
};

// Compares whole names with case, so "Close" does not match "close". When there is no match, out
// keeps its former value.
bool Lookup(const NamedBits* table, size_t n, const std::string& name, UInt32& out) {
  for (size_t i = 0; i < n; ++i)
    if (name == table[i].name) {
      out = table[i].bits;
      return true;
    }
  return false;
}

// "splitBar" and "userPane" give the same kind, so the two words create the same sort of control.
const NamedBits kKinds[] = {
    {"button", kControlKindPushButton},        {"checkBox", kControlKindCheckBox},
    {"radioButton", kControlKindRadioButton},  {"staticText", kControlKindStaticText},
    {"editText", kControlKindEditUnicodeText}, {"searchField", kControlKindHISearchField},
    {"popupButton", kControlKindPopupButton},  {"slider", kControlKindSlider},
    {"segmented", kControlKindHISegmentedView}, {"imageView", kControlKindHIImageView},
    {"userPane", kControlKindUserPane},        {"splitBar", kControlKindUserPane},
    {"dataBrowser", kControlKindDataBrowser},  {"scrollBar", kControlKindScrollBar},
};

// A missing key counts as success and leaves out alone, so callers set their default beforehand.
// False means that the value is present but not an integer from low to high.
bool Integer(const nlohmann::json& object, const char* key, SInt64 low, SInt64 high, SInt64& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_number_integer() || it->get<SInt64>() < low || it->get<SInt64>() > high) return false;
  out = it->get<SInt64>();
  return true;
}

// A value that is not a boolean gives the fallback, as a missing one does; it is not an error.
bool Flag(const nlohmann::json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

CFStringRef MakeString(const std::string& utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                 kCFStringEncodingUTF8, false);
}

// One entry of a window's "controls" (format in resources/README.md).
OSStatus AddNibControl(IBNibRef nib, WindowRef window, const nlohmann::json& c) {
  // Kind, bounds, ids and numbers are checked before the control is created. Later refusals, over
  // segments or a menu, leave the control in the window, and CreateWindowFromNib then disposes the
  // window with its controls.
  constexpr OSStatus bad = kIBCarbonRuntimeObjectNotOfRequestedType;
  if (!c.is_object()) return bad;
  UInt32 kind = 0;
  auto k = c.find("kind");
  if (k == c.end() || !k->is_string() || !Lookup(kKinds, std::size(kKinds), k->get<std::string>(), kind)) return bad;
  auto b = c.find("bounds");
  if (b == c.end() || !b->is_array() || b->size() != 4) return bad;
  SInt16 edge[4];
  for (size_t i = 0; i < 4; ++i) {
    const nlohmann::json& v = (*b)[i];
    if (!v.is_number_integer() || v.get<SInt64>() < -32767 || v.get<SInt64>() > 32767) return bad;
    edge[i] = SInt16(v.get<SInt64>());
  }
  // The four numbers follow Rect's field order, in QuickDraw top, left, bottom, right: [10, 20,
  // 30, 120] is 100 wide and 20 high. An empty rectangle passes the next test, a reversed one does
  // not.
  Rect bounds{edge[0], edge[1], edge[2], edge[3]};
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) return bad;
  ControlID id{0, 0};
  if (auto sig = c.find("signature"); sig != c.end() && !CommandCode(*sig, id.signature)) return bad;
  SInt64 n = 0;
  if (!Integer(c, "id", -2147483647, 2147483647, n)) return bad;
  id.id = SInt32(n);
  UInt32 command = 0;
  if (auto cmd = c.find("command"); cmd != c.end() && !CommandCode(*cmd, command)) return bad;
  // The default maximum lies below the default minimum and marks "no range given". With neither
  // key, -1 >= 0 is false and the control keeps the range it was created with; "max": 100 alone
  // gives 0 to 100.
  SInt64 minimum = 0, maximum = -1, value = 0;
  if (!Integer(c, "min", -2147483647, 2147483647, minimum) || !Integer(c, "max", -2147483647, 2147483647, maximum) ||
      !Integer(c, "value", -2147483647, 2147483647, value))
    return bad;
  ControlRef control = nullptr;
  OSStatus err = CreateControlOfKind(window, &bounds, kind, &control);
  if (err != noErr) return err;
  SetControlID(control, &id);
  SetControlCommandID(control, command);
  if (maximum >= minimum) {
    SetControl32BitMaximum(control, SInt32(maximum));
    SetControl32BitMinimum(control, SInt32(minimum));
  }
  std::string title = StringOr(c, "title");
  CFStringRef t = MakeString(title);
  SetControlTitleWithCFString(control, t);
  if (auto text = c.find("text"); text != c.end() && text->is_string()) {
    CFStringRef s = MakeString(text->get<std::string>());
    // The data passed is the string reference itself, not its characters, hence the address of s
    // and the size of a pointer. The result is not looked at, so a refusal by the control does not
    // stop the window.
    SetControlData(control, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s);
    if (s) CFRelease(s);
  }
  if (t) CFRelease(t);
  if (auto segments = c.find("segments"); segments != c.end()) {
    if (!segments->is_array()) return bad;
    HISegmentedViewSetSegmentCount(control, UInt32(segments->size()));
    for (size_t i = 0; i < segments->size(); ++i) {
      if (!(*segments)[i].is_string()) return bad;
      CFStringRef label = MakeString((*segments)[i].get<std::string>());
      // Segments are numbered from 1 while the array starts at 0. The count has to be set first,
      // so that the segment exists when it gets its label.
      HISegmentedViewSetSegmentLabel(control, UInt32(i + 1), label);
      if (label) CFRelease(label);
    }
  }
  if (auto menu = c.find("menu"); menu != c.end()) {
    MenuRef m = nullptr;
    // The menu comes from the "menus" of the same file. Whatever error it gives is reported as a
    // malformed control.
    if (!menu->is_string() || CreateMenuFromNib(nib, menu->get<std::string>().c_str(), &m) != noErr) return bad;
    vxo::carbon::detail::AdoptPopupMenu(control, m);
    // The control's value is an item number, so a menu of three items gives the range 0 to 3. This
    // replaces a range set from "min" and "max" above.
    SetControl32BitMinimum(control, 0);
    SetControl32BitMaximum(control, SInt32(CountMenuItems(m)));
  }
  if (auto image = c.find("image"); image != c.end() && image->is_string()) {
    CGImageRef img = vxo::carbon::CreateBundleImage(image->get<std::string>().c_str(), "png", nullptr);
    // An image that cannot be loaded is skipped, and the control is made without it.
    if (img != nullptr) {
      HIImageViewSetImage(control, img);
      CGImageRelease(img);
    }
  }
  // Comes after the range, menu and segments, because a control's value is held within its range;
  // set earlier, it would be measured against the old limits. Without "value" this sets 0.
  SetControl32BitValue(control, SInt32(value));
  if (!Flag(c, "enabled", true)) DisableControl(control);
  if (!Flag(c, "visible", true)) HideControl(control);
  // These three act on the window, not just the control. Controls are added in file order, so if
  // two carry the same flag, the later one makes the last call.
  if (Flag(c, "default", false)) SetWindowDefaultButton(window, control);
  if (Flag(c, "cancel", false)) SetWindowCancelButton(window, control);
  if (Flag(c, "focus", false)) SetKeyboardFocus(window, control, kControlEditTextPart);
  return noErr;
}

}  // namespace

OSStatus CreateWindowFromNib(IBNibRef nibRef, const char* windowName, WindowRef* outWindow) {
  if (nibRef == nullptr || windowName == nullptr || outWindow == nullptr) return paramErr;
  *outWindow = nullptr;
  // The type is tested here because ParseNibText looks just at "menus".
  auto windows = nibRef->root.find("windows");
  if (windows == nibRef->root.end() || !windows->is_object()) return kIBCarbonRuntimeCantFindObject;
  auto found = windows->find(windowName);
  if (found == windows->end()) return kIBCarbonRuntimeCantFindObject;
  const nlohmann::json& w = *found;
  if (!w.is_object()) return kIBCarbonRuntimeObjectNotOfRequestedType;
  // Without "class" the window is a document window, and without "attributes" it has none. An
  // unknown word in either refuses the window and is not skipped.
  WindowClass wclass = kDocumentWindowClass;
  if (auto c = w.find("class"); c != w.end()) {
    if (!c->is_string() || !Lookup(kClasses, std::size(kClasses), c->get<std::string>(), wclass))
      return kIBCarbonRuntimeObjectNotOfRequestedType;
  }
  WindowAttributes attributes = 0;
  if (auto a = w.find("attributes"); a != w.end()) {
    if (!a->is_array()) return kIBCarbonRuntimeObjectNotOfRequestedType;
    for (const nlohmann::json& name : *a) {
      UInt32 bits = 0;
      if (!name.is_string() || !Lookup(kAttributes, std::size(kAttributes), name.get<std::string>(), bits))
        return kIBCarbonRuntimeObjectNotOfRequestedType;
      attributes |= bits;
    }
  }
  auto b = w.find("bounds");
  if (b == w.end() || !b->is_array() || b->size() != 4) return kIBCarbonRuntimeObjectNotOfRequestedType;
  SInt16 edge[4];
  for (size_t i = 0; i < 4; ++i) {
    const nlohmann::json& v = (*b)[i];
    if (!v.is_number_integer() || v.get<SInt64>() < -32767 || v.get<SInt64>() > 32767)
      return kIBCarbonRuntimeObjectNotOfRequestedType;
    edge[i] = SInt16(v.get<SInt64>());
  }
  Rect bounds{edge[0], edge[1], edge[2], edge[3]};
  // Equal edges are accepted, so a window of zero width or height is not refused here.
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) return kIBCarbonRuntimeObjectNotOfRequestedType;
  auto controls = w.find("controls");
  // The last check before the window exists; up to this point a plain return leaves nothing
  // behind.
  if (controls != w.end() && !controls->is_array()) return kIBCarbonRuntimeObjectNotOfRequestedType;
  WindowRef window = nullptr;
  OSStatus err = CreateNewWindow(wclass, attributes, &bounds, &window);
  if (err != noErr) return err;
  if (controls != w.end()) {
    for (const nlohmann::json& entry : *controls) {
      err = AddNibControl(nibRef, window, entry);
      if (err != noErr) {
        // The first bad control ends the build. Disposing the window also removes the controls
        // added before it, and *outWindow stays null.
        DisposeWindow(window);
        return err;
      }
    }
  }
  std::string title = StringOr(w, "title");
  CFStringRef t = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(title.data()),
                                          CFIndex(title.size()), kCFStringEncodingUTF8, false);
  SetWindowTitleWithCFString(window, t);
  if (t) CFRelease(t);
  *outWindow = window;
  return noErr;
}
