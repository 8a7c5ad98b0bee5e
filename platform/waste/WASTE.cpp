/*
 * Edits and draws one run of Mac Roman bytes held in a handle, wrapped into left-aligned lines of
 * equal height. Typing, cutting, pasting and dropping go through SaveUndo and then Replace, which
 * resizes the handle, collapses the selection and has Layout rebuild lineStarts; Refresh then
 * repaints through WEUpdate. Hit testing, caret placement, highlighting and drawing read
 * lineStarts and measure in the current port's font, so the right port must be set before a call
 * and the layout must be up to date. Copy and paste share one process-wide scrap, mirrored to
 * SDL's clipboard when the display is shown.
 */
#include "platform/waste/WASTE.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"
#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

// Offsets are byte positions in the text, and selStart never exceeds selEnd; anchor records which
// of the two stays put while extending.
struct OpaqueWEReference {
  LongRect dest{0, 0, 0, 0};
  LongRect view{0, 0, 0, 0};
  OptionBits features = 0;
  Handle text = nullptr;
  bool ownsText = false;  // the empty text WENew made, until WEUseText
  SInt32 selStart = 0, selEnd = 0;
  SInt32 anchor = 0;  // the fixed end while extending
  bool active = false;
  bool caretOn = false;
  UInt32 lastBlink = 0;
  // Entry i is the offset where line i begins, in ascending order. It always holds at least the 0,
  // which lets callers index the last line without checking for an empty list.
  std::vector<SInt32> lineStarts{0};
  void* refCon = nullptr;
  WEDragRgnGetterProcPtr dragRgnGetter = nullptr;
  // One level of undo: the whole text and selection before the last change.
  bool canUndo = false;
  // Undo swaps these three with the current state, which is how a second undo becomes a redo.
  std::string undoText;
  SInt32 undoStart = 0, undoEnd = 0;
  SInt32 dropOffset = -1;
};

namespace {

std::string& Scrap() {
  static auto* s = new std::string;
  return *s;
}

// Without a shown display SDL's clipboard is left alone and the scrap works within the process
// only.
bool DesktopClipboard() { return vxo::display::IsStarted() && !vxo::display::IsHeadless(); }

// One UTF-16 unit per byte means three UTF-8 bytes are enough. A byte that maps to U+00E9 comes
// out as C3 A9: 0xC0 | 3, then 0x80 | 0x29.
std::string MacRomanToUTF8(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char16_t u = b < 0x80 ? char16_t(b) : vxo::cf::MacRomanToUnicode(b);
    // Mac text ends lines with a return, the desktop with a line feed; UTF8ToMacRoman turns it
    // back.
    if (b == '\r') u = '\n';
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Null or undecodable input gives an empty string.
std::string UTF8ToMacRoman(const char* utf8) {
  std::u16string u;
  if (utf8 == nullptr || !vxo::cf::DecodeUTF8(utf8, std::strlen(utf8), u)) return {};
  std::string out;
  for (char16_t ch : u) {
    if (ch == '\n') {
      out += '\r';
      continue;
    }
    if (ch < 0x80) {
      out += char(ch);
      continue;
    }
    int found = '?';
    // There is no reverse table, so the upper 128 codes are searched in turn; a character with no
    // match stays '?'.
    for (int b = 0x80; b < 0x100; ++b)
      if (vxo::cf::MacRomanToUnicode(UInt8(b)) == ch) {
        found = b;
        break;
      }
    out += char(found);
  }
  return out;
}

SInt32 Length(WEReference we) { return we->text ? SInt32(GetHandleSize(we->text)) : 0; }
// Not null-terminated, so pair it with Length. Resizing the handle may move the block, so fetch
// the pointer again after any edit.
const char* Bytes(WEReference we) { return we->text ? *we->text : ""; }

SInt16 LineHeight() {
  FontInfo fi;
  GetFontInfo(&fi);
  return SInt16(fi.ascent + fi.descent + fi.leading);
}

SInt32 Width(WEReference we, SInt32 from, SInt32 count) {
  if (count <= 0) return 0;
  // TextWidth counts at most 32767 bytes at a time.
  SInt32 w = 0;
  // TextWidth takes a 16-bit count: 40000 bytes are measured as 32767 and then 7233.
  while (count > 0) {
    const SInt16 n = SInt16(std::min<SInt32>(count, 32767));
    w += TextWidth(Bytes(we) + from, 0, n);
    from += n;
    count -= n;
  }
  return w;
}

// Greedy wrapping: each line takes bytes until one no longer fits, then goes back to the last
// blank. If four characters fit, "ab cd" stops at offset 4, finds the blank at 2 and gives line
// starts 0 and 3.
void Layout(WEReference we) {
  we->lineStarts.assign(1, 0);
  const SInt32 n = Length(we);
  const char* t = Bytes(we);
  const SInt32 width = we->dest.right - we->dest.left;
  SInt32 start = 0;
  while (start < n) {
    SInt32 end = start, lastBreak = -1;
    bool hardBreak = false;
    while (end < n) {
      if (t[end] == '\r' || t[end] == '\n') {
        hardBreak = true;
        break;
      }
      // The end > start test leaves at least one byte on each line, so the loop still advances
      // when the destination is narrower than a character.
      if (Width(we, start, end + 1 - start) > width && end > start) break;
      if (t[end] == ' ') lastBreak = end;
      ++end;
    }
    SInt32 next;
    if (hardBreak) {
      next = end + 1;
    } else if (end >= n) {
      // The text ran out, so no further line starts. After a final return the outer loop ends
      // instead with an empty last line: "a\r" gives starts 0 and 2.
      break;
    } else if (lastBreak >= start) {
      next = lastBreak + 1;  // the blank stays at the end of its line
    } else {
      // No blank on the line: the word is split before the byte that did not fit.
      next = end;
    }
    we->lineStarts.push_back(next);
    start = next;
  }
}

SInt32 LineOf(WEReference we, SInt32 offset) {
  SInt32 line = 0;
  for (size_t i = 1; i < we->lineStarts.size(); ++i)
    if (we->lineStarts[i] <= offset) line = SInt32(i);
  // A caret right after a hard break belongs to the next line; at a soft
  // break too (it is the next line's first offset).
  return line;
}

SInt32 LineEnd(WEReference we, SInt32 line) {
  const SInt32 n = Length(we);
  SInt32 end = size_t(line + 1) < we->lineStarts.size() ? we->lineStarts[size_t(line + 1)] : n;
  const char* t = Bytes(we);
  if (end > we->lineStarts[size_t(line)] && end <= n && (t[end - 1] == '\r' || t[end - 1] == '\n')) --end;
  return end;
}

Point PointOf(WEReference we, SInt32 offset) {
  const SInt32 line = LineOf(we, offset);
  const SInt32 start = we->lineStarts[size_t(line)];
  FontInfo fi;
  GetFontInfo(&fi);
  return Point{SInt16(we->dest.top + line * LineHeight()), SInt16(we->dest.left + Width(we, start, offset - start))};
}

// Must run before Replace, which overwrites both the text and the selection. It copies the whole
// text for each edit.
void SaveUndo(WEReference we) {
  we->canUndo = true;
  we->undoText.assign(Bytes(we), size_t(Length(we)));
  we->undoStart = we->selStart;
  we->undoEnd = we->selEnd;
}

// Needs 0 <= start <= end <= Length. Replacing 1 to 3 of "hello" with "X" gives "hXlo" and a caret
// at 2. It neither saves undo nor repaints; callers do both.
void Replace(WEReference we, SInt32 start, SInt32 end, const char* bytes, SInt32 count) {
  if (we->text == nullptr) {
    we->text = NewHandle(0);
    if (we->text == nullptr) return;
  }
  const SInt32 n = Length(we);
  // The result is built in a copy before the handle is resized, so bytes may even point into the
  // current text.
  std::string s(Bytes(we), size_t(n));
  s.replace(size_t(start), size_t(end - start), bytes, size_t(count));
  SetHandleSize(we->text, Size(s.size()));
  // On a failed resize the selection and line starts are left as they were.
  if (MemError() != noErr) return;
  if (!s.empty()) std::memcpy(*we->text, s.data(), s.size());
  we->selStart = we->selEnd = we->anchor = start + count;
  Layout(we);
}

void Refresh(WEReference we) {
  // Draws at once when the current port is a window's; the owner redraws
  // the field on its own updates too.
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr || GetWindowFromPort(port) == nullptr) return;
  RGBColor back;
  GetBackColor(&back);
  Rect v{SInt16(we->view.top), SInt16(we->view.left), SInt16(we->view.bottom), SInt16(we->view.right)};
  // WEUpdate shows the selection and caret by inverting, so the old pixels must go first;
  // inverting over them would switch the highlight off.
  EraseRect(&v);
  WEUpdate(nullptr, we);
}

// The upper half counts as word bytes so that accented letters do not split a word. The cast
// matters, as isalnum is undefined for negative values.
bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

// In ticks of a sixtieth of a second, so the caret changes every half second.
UInt32 GetCaretTime() { return 30; }

OSErr WENew(const LongRect* dest, const LongRect* view, OptionBits features, WEReference* out) {
  if (dest == nullptr || view == nullptr || out == nullptr) return paramErr;
  auto* we = new OpaqueWEReference;
  we->dest = *dest;
  we->view = *view;
  we->features = features;
  we->text = NewHandle(0);
  we->ownsText = true;
  *out = we;
  return noErr;
}

// Frees the handle even if it came from WEUseText. An owner who wants to keep the text detaches it
// first with WEDirectlySetTextHandle and null.
void WEDispose(WEReference we) {
  if (we == nullptr) return;
  if (we->text) DisposeHandle(we->text);
  delete we;
}

OSErr WESetInfo(WESelector selector, const void* info, WEReference we) {
  if (we == nullptr || info == nullptr) return paramErr;
  switch (selector) {
    case weRefCon:
      // info points to a variable holding the pointer, not to the refCon's target; WEGetInfo
      // writes back the same way.
      std::memcpy(&we->refCon, info, sizeof we->refCon);
      return noErr;
    default:
      return weUndefinedSelectorErr;
  }
}

OSErr WEGetInfo(WESelector selector, void* info, WEReference we) {
  if (we == nullptr || info == nullptr) return paramErr;
  switch (selector) {
    case weRefCon:
      std::memcpy(info, &we->refCon, sizeof we->refCon);
      return noErr;
    default:
      return weUndefinedSelectorErr;
  }
}

OSErr WEUseText(Handle text, WEReference we) {
  if (we == nullptr || text == nullptr) return paramErr;
  // The comparison keeps the handle alive when the caller passes back the one WENew made.
  if (we->ownsText && we->text != text) DisposeHandle(we->text);
  we->ownsText = false;
  we->text = text;
  we->selStart = we->selEnd = we->anchor = 0;
  // The saved state belongs to the former text; undoing it would write that text into the new
  // handle.
  we->canUndo = false;
  Layout(we);
  return noErr;
}

// The line starts, selection and undo state still describe the former text, so call WEUseText, or
// reset them, before drawing or editing a new one.
void WEDirectlySetTextHandle(Handle text, WEReference we) {
  if (we == nullptr) return;
  if (we->ownsText && we->text != text) DisposeHandle(we->text);
  we->ownsText = false;
  we->text = text;
}

Handle WEGetText(WEReference we) { return we ? we->text : nullptr; }
SInt32 WEGetTextLength(WEReference we) { return we ? Length(we) : 0; }

OSErr WECalText(WEReference we) {
  if (we == nullptr) return paramErr;
  Layout(we);
  return noErr;
}

SInt32 WECountLines(WEReference we) { return we ? SInt32(we->lineStarts.size()) : 0; }

SInt32 WEGetLineStart(SInt32 line, WEReference we) {
  if (we == nullptr || line < 0) return 0;
  if (size_t(line) >= we->lineStarts.size()) return Length(we);
  return we->lineStarts[size_t(line)];
}

void WESetDestRect(const LongRect* r, WEReference we) {
  if (we && r) we->dest = *r;
}
void WEGetDestRect(LongRect* r, WEReference we) {
  if (we && r) *r = we->dest;
}
void WESetViewRect(const LongRect* r, WEReference we) {
  if (we && r) we->view = *r;
}
void WEGetViewRect(LongRect* r, WEReference we) {
  if (we && r) *r = we->view;
}

void WEActivate(WEReference we) {
  // Activating twice does not restart the blink. Neither this nor WEDeactivate repaints, so the
  // owner must do so.
  if (we == nullptr || we->active) return;
  we->active = true;
  we->caretOn = true;
  we->lastBlink = TickCount();
}
void WEDeactivate(WEReference we) {
  if (we == nullptr) return;
  we->active = false;
  we->caretOn = false;
}
Boolean WEIsActive(WEReference we) { return we != nullptr && we->active; }

void WESetSelection(SInt32 start, SInt32 end, WEReference we) {
  if (we == nullptr) return;
  const SInt32 n = Length(we);
  start = std::clamp<SInt32>(start, 0, n);
  end = std::clamp<SInt32>(end, 0, n);
  // The anchor keeps the start as given, before sorting: (5, 2) selects 2 to 5 with the anchor at
  // 5, so Shift with an arrow moves the end at 2.
  we->anchor = start;
  we->selStart = std::min(start, end);
  we->selEnd = std::max(start, end);
}

void WEGetSelection(SInt32* start, SInt32* end, WEReference we) {
  if (start) *start = we ? we->selStart : 0;
  if (end) *end = we ? we->selEnd : 0;
}

SInt32 WEGetOffset(Point where, WEReference we) {
  if (we == nullptr) return 0;
  // Guards the division below against a font that reports no height.
  const SInt16 lh = std::max<SInt16>(1, LineHeight());
  SInt32 line = (where.v - we->dest.top) / lh;
  if (where.v < we->dest.top) line = 0;
  line = std::clamp<SInt32>(line, 0, SInt32(we->lineStarts.size()) - 1);
  const SInt32 start = we->lineStarts[size_t(line)], end = LineEnd(we, line);
  const SInt32 x = where.h - we->dest.left;
  for (SInt32 i = start; i < end; ++i) {
    const SInt32 left = Width(we, start, i - start), right = Width(we, start, i + 1 - start);
    // Splits each character at its middle: with edges at 10 and 16 the limit is 13, so x = 12
    // gives the offset before it and x = 13 the one after.
    if (x < (left + right + 1) / 2) return i;
  }
  return end;
}

namespace {

// WEGetPoint and WEGetPointHacked: they differ only at the end of the text.
void PointAt(SInt32 offset, LongPt* point, SInt16* lineHeight, WEReference we, bool hacked) {
  if (we == nullptr) return;
  const SInt32 n = Length(we);
  offset = std::clamp<SInt32>(offset, 0, n);
  const SInt16 lh = LineHeight();
  const char* t = Bytes(we);
  const bool finalReturn = n > 0 && (t[n - 1] == '\r' || t[n - 1] == '\n');
  SInt32 v, h;
  if (offset == n && (hacked || finalReturn)) {
    // One line below the line of the last character, at the left (lines are
    // left aligned: no indent). The layout already starts an empty line
    // after a final return; the last character's line is the one above it.
    const SInt32 line = n > 0 ? LineOf(we, n - 1) : 0;
    v = we->dest.top + (line + 1) * lh;
    h = we->dest.left;
  } else {
    const SInt32 line = LineOf(we, offset);
    const SInt32 start = we->lineStarts[size_t(line)];
    v = we->dest.top + line * lh;
    h = we->dest.left + Width(we, start, offset - start);
  }
  // The inner max keeps the bounds in order, as clamp requires, when the destination's right edge
  // lies left of its left edge.
  h = std::clamp<SInt32>(h, we->dest.left, std::max(we->dest.left, we->dest.right));
  if (point != nullptr) *point = LongPt{v, h};
  if (lineHeight != nullptr) *lineHeight = lh;
}

// A plain cast would wrap: 40000 would become -25536, where this gives 32767.
SInt16 Clamp16(SInt32 c) { return SInt16(std::clamp<SInt32>(c, -32767, 32767)); }

}  // namespace

void WEGetPoint(SInt32 offset, LongPt* point, SInt16* lineHeight, WEReference we) {
  PointAt(offset, point, lineHeight, we, false);
}

void WEGetPointHacked(SInt32 offset, LongPt* point, SInt16* lineHeight, WEReference we) {
  PointAt(offset, point, lineHeight, we, true);
}

RgnHandle WEGetHiliteRgn(SInt32 rangeStart, SInt32 rangeEnd, WEReference we) {
  RgnHandle region = NewRgn();
  if (we == nullptr || region == nullptr) return region;
  const SInt32 a = std::min(rangeStart, rangeEnd), b = std::max(rangeStart, rangeEnd);
  if (a == b) return region;
  LongPt p{0, 0}, q{0, 0};
  SInt16 lh = 0;
  WEGetPointHacked(a, &p, &lh, we);
  WEGetPointHacked(b, &q, nullptr, we);
  auto add = [region](SInt32 top, SInt32 left, SInt32 bottom, SInt32 right) {
    // Drops empty pieces, such as the middle band when the range covers two adjacent lines.
    if (left >= right || top >= bottom) return;
    RgnHandle piece = NewRgn();
    const Rect r{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
    RectRgn(piece, &r);
    UnionRgn(region, piece, region);
    DisposeRgn(piece);
  };
  if (p.v == q.v) {
    add(p.v, p.h, p.v + lh, q.h);
  } else {
    add(p.v, p.h, p.v + lh, we->dest.right);
    add(p.v + lh, we->dest.left, q.v, we->dest.right);
    add(q.v, we->dest.left, q.v + lh, q.h);
  }
  return region;
}

void WESetDragRgnGetterProc(WEDragRgnGetterProcPtr proc, WEReference we) {
  if (we != nullptr) we->dragRgnGetter = proc;
}

void WEClick(Point hit, EventModifiers modifiers, UInt32, WEReference we) {
  if (we == nullptr) return;
  const SInt32 at = WEGetOffset(hit, we);
  // The anchor is not moved, so further Shift clicks pivot about the same end.
  if (modifiers & shiftKey) {
    we->selStart = std::min(we->anchor, at);
    we->selEnd = std::max(we->anchor, at);
  } else if (vxo::carbon::LastClickCount() >= 2) {
    const char* t = Bytes(we);
    // Grows both ways from the click: offset 3 in "foo bar" selects 0 to 3. Between two non-word
    // bytes the selection stays empty.
    SInt32 a = at, b = at;
    while (a > 0 && IsWordByte(t[a - 1])) --a;
    while (b < Length(we) && IsWordByte(t[b])) ++b;
    we->anchor = a;
    we->selStart = a;
    we->selEnd = b;
  } else {
    we->anchor = we->selStart = we->selEnd = at;
  }
  we->caretOn = true;
  we->lastBlink = TickCount();
  Refresh(we);
}

void WEKey(SInt16 key, EventModifiers modifiers, WEReference we) {
  if (we == nullptr) return;
  const UInt8 ch = UInt8(key);
  const SInt32 n = Length(we);
  const bool extend = (modifiers & shiftKey) != 0;
  auto moveTo = [&](SInt32 at) {
    at = std::clamp<SInt32>(at, 0, n);
    if (extend) {
      we->selStart = std::min(we->anchor, at);
      we->selEnd = std::max(we->anchor, at);
    } else {
      we->anchor = we->selStart = we->selEnd = at;
    }
  };
  // The moving end while extending.
  const SInt32 moving = we->anchor == we->selStart ? we->selEnd : we->selStart;
  switch (ch) {
    case 0x1C:  // left
      // Without Shift, an arrow collapses a selection to its edge on that side rather than
      // stepping; moveTo stops steps at the ends of the text.
      moveTo(extend || we->selStart == we->selEnd ? moving - 1 : we->selStart);
      break;
    case 0x1D:  // right
      moveTo(extend || we->selStart == we->selEnd ? moving + 1 : we->selEnd);
      break;
    case 0x1E:    // up
    case 0x1F: {  // down
      Point p = PointOf(we, moving);
      p.v = SInt16(p.v + (ch == 0x1E ? -1 : 1) * LineHeight() + 1);
      // On the first line up goes to the start of the text, and on the last line down goes to its
      // end.
      if (ch == 0x1E && LineOf(we, moving) == 0) {
        moveTo(0);
      } else if (ch == 0x1F && LineOf(we, moving) == SInt32(we->lineStarts.size()) - 1) {
        moveTo(n);
      } else {
        moveTo(WEGetOffset(p, we));
      }
      break;
    }
    case 0x08:  // delete backwards
      // Nothing lies before the caret. Leaving ahead of SaveUndo keeps the last real change
      // undoable.
      if (we->selStart == we->selEnd && we->selStart == 0) break;
      SaveUndo(we);
      // With no selection, the range widens by one byte to the left; forward delete widens it to
      // the right.
      Replace(we, we->selStart == we->selEnd ? we->selStart - 1 : we->selStart, we->selEnd, "", 0);
      break;
    case 0x7F:  // delete forwards
      if (we->selStart == we->selEnd && we->selEnd == n) break;
      SaveUndo(we);
      Replace(we, we->selStart, we->selStart == we->selEnd ? we->selEnd + 1 : we->selEnd, "", 0);
      break;
    default: {
      // Returns rather than breaks, so an ignored key neither resets the blink nor repaints.
      if (ch < 0x20 && ch != '\r' && ch != '\t') return;  // other controls are not text
      const char c = char(ch);
      SaveUndo(we);
      Replace(we, we->selStart, we->selEnd, &c, 1);
      break;
    }
  }
  we->caretOn = true;
  we->lastBlink = TickCount();
  Refresh(we);
}

OSErr WEInsert(const void* text, SInt32 length, WEReference we) {
  // A length of 0 is accepted, with or without a pointer, and just removes the selection.
  if (we == nullptr || length < 0 || (length > 0 && text == nullptr)) return paramErr;
  SaveUndo(we);
  Replace(we, we->selStart, we->selEnd, static_cast<const char*>(text), length);
  Refresh(we);
  return noErr;
}

OSErr WECopy(WEReference we) {
  if (we == nullptr) return paramErr;
  Scrap().assign(Bytes(we) + we->selStart, size_t(we->selEnd - we->selStart));
  if (DesktopClipboard()) SDL_SetClipboardText(MacRomanToUTF8(Scrap()).c_str());
  return noErr;
}

OSErr WECut(WEReference we) {
  if (we == nullptr) return paramErr;
  WECopy(we);
  // With nothing selected the text does not change, so the earlier undo state is kept.
  if (we->selStart == we->selEnd) return noErr;
  SaveUndo(we);
  Replace(we, we->selStart, we->selEnd, "", 0);
  Refresh(we);
  return noErr;
}

OSErr WEPaste(WEReference we) {
  if (we == nullptr) return paramErr;
  // Goes through ScrapText rather than Scrap, so text copied in another program is picked up
  // first.
  const std::string text = vxo::waste::ScrapText();
  SaveUndo(we);
  Replace(we, we->selStart, we->selEnd, text.data(), SInt32(text.size()));
  Refresh(we);
  return noErr;
}

OSErr WEUndo(WEReference we) {
  if (we == nullptr) return paramErr;
  if (!we->canUndo) return weCantUndoErr;
  // Taken before the resize, which may cut the bytes off. After typing d behind "abc", undo
  // restores "abc" and keeps "abcd" for the next call.
  const std::string now(Bytes(we), size_t(Length(we)));
  const SInt32 s = we->selStart, e = we->selEnd;
  SetHandleSize(we->text, Size(we->undoText.size()));
  // Leaves before the swap, so the selection and the saved state survive and the undo can be tried
  // again.
  if (MemError() != noErr) return memFullErr;
  if (!we->undoText.empty()) std::memcpy(*we->text, we->undoText.data(), we->undoText.size());
  we->selStart = we->anchor = we->undoStart;
  we->selEnd = we->undoEnd;
  we->undoText = now;
  we->undoStart = s;
  we->undoEnd = e;
  Layout(we);
  Refresh(we);
  return noErr;
}

void WEUpdate(RgnHandle updateRegion, WEReference we) {
  if (we == nullptr) return;
  RgnHandle saved = NewRgn();
  GetClip(saved);
  RgnHandle clip = NewRgn();
  Rect v{SInt16(std::clamp<SInt32>(we->view.top, -32767, 32767)), SInt16(std::clamp<SInt32>(we->view.left, -32767, 32767)),
         SInt16(std::clamp<SInt32>(we->view.bottom, -32767, 32767)),
         SInt16(std::clamp<SInt32>(we->view.right, -32767, 32767))};
  RectRgn(clip, &v);
  if (updateRegion != nullptr) SectRgn(clip, updateRegion, clip);
  // Also keeps within the clip the caller had set, which is put back at the end.
  SectRgn(clip, saved, clip);
  SetClip(clip);
  FontInfo fi;
  GetFontInfo(&fi);
  const SInt16 lh = LineHeight();
  const char* t = Bytes(we);
  for (size_t line = 0; line < we->lineStarts.size(); ++line) {
    const SInt32 top = we->dest.top + SInt32(line) * lh;
    if (top > v.bottom) break;
    // Lines wholly above the view are skipped, and the loop stops at the first one below it.
    if (top + lh < v.top) continue;
    const SInt32 start = we->lineStarts[line], end = LineEnd(we, SInt32(line));
    // The pen sits on the baseline, one ascent below the line's top.
    MoveTo(SInt16(std::clamp<SInt32>(we->dest.left, -32767, 32767)), SInt16(top + fi.ascent));
    // DrawText takes a 16-bit count; the pen advances after each call, so the pieces of a long
    // line join up.
    for (SInt32 at = start; at < end; at += 32767) DrawText(t + at, 0, SInt16(std::min<SInt32>(32767, end - at)));
  }
  if (we->active && we->selStart != we->selEnd) {
    RgnHandle hilite = WEGetHiliteRgn(we->selStart, we->selEnd, we);
    // Inverted after the text is drawn, so the glyphs under the highlight flip too.
    InvertRgn(hilite);
    DisposeRgn(hilite);
  }
  if (we->active && we->caretOn && we->selStart == we->selEnd) {
    // Uses PointOf, not the hacked point, so the caret at the end of "ab" stands right after b and
    // not on the line below.
    Point p = PointOf(we, we->selStart);
    Rect caret{p.v, p.h, SInt16(p.v + lh), SInt16(p.h + 1)};
    InvertRect(&caret);
  }
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}

void WEIdle(UInt32* maxSleep, WEReference we) {
  if (we == nullptr) return;
  const UInt32 now = TickCount();
  // The unsigned difference stays right when the tick counter wraps. A non-empty selection shows
  // no caret, so it does not blink.
  if (we->active && we->selStart == we->selEnd && now - we->lastBlink >= GetCaretTime()) {
    we->caretOn = !we->caretOn;
    we->lastBlink = now;
    Refresh(we);
  }
  // After 10 of the 30 ticks this gives 20. The min stops the unsigned subtraction from wrapping
  // once more than 30 have passed.
  if (maxSleep) *maxSleep = GetCaretTime() - std::min(GetCaretTime(), now - we->lastBlink);
}

Boolean WECaretShown(WEReference we) { return we != nullptr && we->active && we->caretOn; }

OSErr WETrackDrag(DragTrackingMessage message, DragRef drag, WEReference we) {
  if (we == nullptr || drag == nullptr) return paramErr;
  switch (message) {
    case kDragTrackingEnterWindow:
    case kDragTrackingInWindow: {
      RgnHandle hilite = NewRgn();
      GrafPtr port = nullptr;
      GetPort(&port);
      WindowRef window = port != nullptr ? GetWindowFromPort(port) : nullptr;
      // Short-circuits to the default region both when no getter is set and when the getter
      // answers false.
      if (we->dragRgnGetter == nullptr || !we->dragRgnGetter(hilite, window)) {
        // The view, outset by 3 pixels.
        Rect v{Clamp16(we->view.top - 3), Clamp16(we->view.left - 3), Clamp16(we->view.bottom + 3),
               Clamp16(we->view.right + 3)};
        RectRgn(hilite, &v);
      }
      ShowDragHilite(drag, hilite, true);
      DisposeRgn(hilite);
      return noErr;
    }
    case kDragTrackingLeaveWindow:
      HideDragHilite(drag);
      return noErr;
    default:
      return noErr;
  }
}

OSErr WEReceiveDrag(DragRef drag, WEReference we) {
  if (we == nullptr || drag == nullptr) return paramErr;
  DragItemRef item = 0;
  // Only the first item of the drag is used, and it must offer the text flavor.
  OSErr err = GetDragItemReferenceNumber(drag, 1, &item);
  Size size = 0;
  if (err == noErr) err = GetFlavorDataSize(drag, item, kDragFlavorTypeText, &size);
  if (err != noErr) return dragNotAcceptedErr;
  std::string text(size_t(size), '\0');
  err = GetFlavorData(drag, item, kDragFlavorTypeText, text.data(), &size, 0);
  if (err != noErr) return dragNotAcceptedErr;
  // The call may report fewer bytes than were asked for, so the buffer is cut to what arrived.
  text.resize(size_t(size));
  Point global{0, 0};
  GetDragMouse(drag, &global, nullptr);
  // To the current port's local coordinates.
  Point local = global;
  GlobalToLocal(&local);
  const SInt32 at = WEGetOffset(local, we);
  // Collapses the selection to the drop point first; WEInsert would otherwise replace whatever was
  // selected.
  we->selStart = we->selEnd = we->anchor = at;
  return WEInsert(text.data(), SInt32(text.size()), we);
}

std::string vxo::waste::ScrapText() {
  if (DesktopClipboard() && SDL_HasClipboardText()) {
    char* text = SDL_GetClipboardText();
    if (text != nullptr) {
      // Desktop text overwrites the in-process scrap. If there is none, or it cannot be read, the
      // last scrap is returned.
      Scrap() = UTF8ToMacRoman(text);
      // SDL allocated the string, so it goes back through SDL_free.
      SDL_free(text);
    }
  }
  return Scrap();
}

void vxo::waste::SetScrapText(const std::string& text) {
  Scrap() = text;
  // Keeps the desktop in step; otherwise the next ScrapText would bring back its older text.
  if (DesktopClipboard()) SDL_SetClipboardText(MacRomanToUTF8(text).c_str());
}
