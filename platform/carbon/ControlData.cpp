// The Control Manager's data tags of each kind.
#include "platform/carbon/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Memory.h"

using namespace vxo::carbon::detail;

namespace {

// Reports the value's size before looking at the buffer, so a caller may pass null to learn the
// size alone. A buffer that is too short gets paramErr and no bytes, though the size is still
// reported.
template <class T>
OSErr Put(const T& value, Size bufferSize, void* buffer, Size* actual) {
  if (actual) *actual = sizeof(T);
  if (buffer == nullptr) return noErr;
  if (bufferSize < Size(sizeof(T))) return paramErr;
  std::memcpy(buffer, &value, sizeof(T));
  return noErr;
}

// Copies the first sizeof(T) bytes and ignores the rest; null or short data leaves `out` as it
// was. Copying bytewise means the caller's data needs no alignment.
template <class T>
bool Take(Size size, const void* data, T& out) {
  if (data == nullptr || size < Size(sizeof(T))) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

}  // namespace

// Tags that apply whatever the kind are tried first, then those of text controls, then those of
// popups. Each family's switch returns on every path, so a control never falls from one into the
// next. The part code is ignored.
OSErr SetControlData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) {
  if (!Known(c)) return paramErr;
  switch (tag) {
    case kControlFontStyleTag: {
      ControlFontStyleRec rec{};
      if (!Take(size, data, rec)) return paramErr;
      // The two flags differ when absent: without the size flag the old size stays, but without
      // the colour flag the control's own colour is dropped.
      if (rec.flags & kControlUseSizeMask) c->fontSize = rec.size;
      c->hasTextColor = (rec.flags & kControlUseForeColorMask) != 0;
      if (c->hasTextColor) c->textColor = rec.foreColor;
      Redraw(c);
      return noErr;
    }
    case kControlSizeTag: {
      ControlSize controlSize = 0;
      if (!Take(size, data, controlSize)) return paramErr;
      // No redraw here: DrawOne takes its text size from fontSize and does not read this field.
      c->size = controlSize;
      return noErr;
    }
    case kControlPushButtonDefaultTag: {
      Boolean on = false;
      if (c->kind != kControlKindPushButton || !Take(size, data, on)) return errDataNotSupported;
      // Only one of two sources: IsDefaultButton also looks at the window's defaultButton, so a
      // button cleared here may still draw as the default.
      c->isDefault = on;
      Redraw(c);
      return noErr;
    }
    default:
      break;
  }
  if (HasTextData(c->kind)) {
    switch (tag) {
      case kControlEditTextTextTag:
        // Size 0 is valid even with null data and empties the text; only a positive size needs
        // bytes.
        if (size < 0 || (size > 0 && data == nullptr)) return paramErr;
        SetTextOf(c, size == 0 ? std::string() : std::string(static_cast<const char*>(data), size_t(size)), false);
        return noErr;
      case kControlEditTextCFStringTag: {
        CFStringRef s = nullptr;
        if (!Take(size, data, s)) return paramErr;
        SetTextOf(c, vxo::cf::UTF8Of(s), false);
        return noErr;
      }
      case kControlEditTextSelectionTag: {
        ControlEditTextSelectionRec sel{};
        if (!IsTextKind(c->kind) || !Take(size, data, sel)) return errDataNotSupported;
        // Offsets count bytes of the text and must fit an SInt16, hence the cap at 32767.
        const SInt16 n = SInt16(std::min<size_t>(c->text.size(), 32767));
        c->selStart = std::clamp<SInt16>(sel.selStart, 0, n);
        // The end is held between the start and the text's length. With 5 bytes of text, 3..9
        // becomes 3..5 and 4..2 becomes 4..4.
        c->selEnd = std::clamp<SInt16>(sel.selEnd, c->selStart, n);
        return noErr;
      }
      case kControlEditTextSingleLineTag: {
        Boolean on = false;
        if (!IsTextKind(c->kind) || !Take(size, data, on)) return errDataNotSupported;
        c->singleLine = on;
        // The flag is already on when the present text goes through SetTextOf again; turning it
        // off leaves the text alone.
        if (on) SetTextOf(c, c->text, false);
        return noErr;
      }
      case kControlEditTextPasswordTag: {
        Boolean on = false;
        if (!IsTextKind(c->kind) || !Take(size, data, on)) return errDataNotSupported;
        // Only the flag changes: the stored text stays as it is, and DrawEditText shows one '*'
        // for each of its bytes.
        c->masked = on;
        return noErr;
      }
      case kControlEditTextKeyFilterTag: {
        ControlKeyFilterUPP f = nullptr;
        if (!IsTextKind(c->kind) || !Take(size, data, f)) return errDataNotSupported;
        c->keyFilter = f;
        return noErr;
      }
      case kControlEditTextPostUpdateProcTag: {
        ControlEditTextPostUpdateRec rec{};
        if (!IsTextKind(c->kind)) return errDataNotSupported;
        // The data may be a bare procedure pointer or the full record, told apart by the exact
        // size. For a bare pointer the record's other fields stay zero.
        if (size == Size(sizeof(ControlEditTextPostUpdateProcPtr))) {
          std::memcpy(&rec.proc, data, sizeof rec.proc);
        } else if (!Take(size, data, rec)) {
          return paramErr;
        }
        c->postUpdate = rec;
        return noErr;
      }
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPopupButton) {
    switch (tag) {
      case kControlPopupButtonMenuHandleTag: {
        MenuRef m = nullptr;
        if (!Take(size, data, m)) return paramErr;
        // The popup holds a reference of its own, so the giver may let go.
        if (m != nullptr) RetainMenu(m);
        // Comes after the retain, so setting the same menu again cannot drop its last reference. A
        // menu the control does not own is left unreleased.
        if (c->ownsMenu && c->menu != nullptr) ReleaseMenu(c->menu);
        c->ownsMenu = m != nullptr;
        c->menu = m;
        Redraw(c);
        return noErr;
      }
      case kControlPopupButtonCheckCurrentTag: {
        Boolean on = false;
        if (!Take(size, data, on)) return paramErr;
        c->checkCurrent = on;
        return noErr;
      }
      default:
        return errDataNotSupported;
    }
  }
  return errDataNotSupported;
}

// Fixed-size answers go through Put and share its size and buffer rules; the text tag has its own.
// The post-update record can be set but not read back.
OSErr GetControlData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actual) {
  if (!Known(c)) return paramErr;
  if (tag == kControlFontStyleTag) {
    ControlFontStyleRec rec{};
    // The flags are rebuilt from the control's state. A fontSize of 0 counts as unset, and drawing
    // then uses 12.
    rec.flags = SInt16((c->fontSize > 0 ? kControlUseSizeMask : 0) | (c->hasTextColor ? kControlUseForeColorMask : 0));
    rec.size = c->fontSize;
    rec.foreColor = c->textColor;
    return Put(rec, bufferSize, buffer, actual);
  }
  if (tag == kControlSizeTag) return Put(c->size, bufferSize, buffer, actual);
  if (HasTextData(c->kind)) {
    switch (tag) {
      case kControlEditTextTextTag: {
        const std::string bytes = c->text;
        if (actual) *actual = Size(bytes.size());
        // Unlike Put, a short buffer gets as much as fits and noErr: 10 bytes of text into a
        // buffer of 4 copies 4 and reports 10. No terminator is added, and a negative size copies
        // nothing.
        if (buffer != nullptr) std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), size_t(std::max<Size>(0, bufferSize))));
        return noErr;
      }
      case kControlEditTextCFStringTag:
        // The caller releases the string.
        return Put(MakeCFString(c->text), bufferSize, buffer, actual);
      case kControlEditTextSelectionTag:
        return Put(ControlEditTextSelectionRec{c->selStart, c->selEnd}, bufferSize, buffer, actual);
      case kControlEditTextKeyFilterTag:
        return Put(c->keyFilter, bufferSize, buffer, actual);
      case kControlEditTextSingleLineTag:
        return Put(Boolean(c->singleLine), bufferSize, buffer, actual);
      case kControlEditTextPasswordTag:
        return Put(Boolean(c->masked), bufferSize, buffer, actual);
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPopupButton) {
    switch (tag) {
      case kControlPopupButtonMenuHandleTag:
        // No reference is added for the caller; the control keeps its own.
        return Put(c->menu, bufferSize, buffer, actual);
      case kControlPopupButtonCheckCurrentTag:
        return Put(Boolean(c->checkCurrent), bufferSize, buffer, actual);
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPushButton && tag == kControlPushButtonDefaultTag)
    return Put(Boolean(IsDefaultButton(c)), bufferSize, buffer, actual);
  return errDataNotSupported;
}

OSErr GetControlDataSize(ControlRef c, ControlPartCode part, ResType tag, Size* size) {
  if (size == nullptr) return paramErr;
  // Answered without GetControlData, which would make a new string just to measure it and leave
  // nobody holding it to release.
  if (Known(c) && HasTextData(c->kind) && tag == kControlEditTextCFStringTag) {
    *size = sizeof(CFStringRef);
    return noErr;
  }
  // A null buffer makes this a pure size query. On an error `size` is left unwritten.
  return GetControlData(c, part, tag, 0, nullptr, size);
}
