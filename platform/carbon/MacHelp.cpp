/*
 * Keeps the help tag delay and the single tag shown, and draws that tag. ShowTag and HideTag
 * change the shared Tag and invalidate the display; DrawTag reads it later, when the desktop is
 * composed, so the change itself draws nothing. Empty text stands for no tag, which is what
 * HideTag and DrawTag test.
 */
#include "platform/carbon/MacHelp.h"

#include <cairo.h>

#include <algorithm>

#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/TextState.h"
#include "platform/display/Display.h"

namespace {
Duration sTagDelay = 1500;

struct Tag {
  std::string text;
  Point mouse{0, 0};
};
Tag& T() {
  static auto* tag = new Tag;
  return *tag;
}

vxo::carbon::TextState TagFont() {
  vxo::carbon::TextState ts;
  ts.font = systemFont;
  ts.size = 11;
  return ts;
}

constexpr int kPad = 4, kLineHeight = 14, kBelowPointer = 18, kRightOfPointer = 6;
}  // namespace

OSStatus HMGetTagDelay(Duration* delay) {
  if (delay == nullptr) return paramErr;
  *delay = sTagDelay;
  return noErr;
}

OSStatus HMSetTagDelay(Duration delay) {
  if (delay < 0) return paramErr;
  sTagDelay = delay;
  return noErr;
}

namespace vxo::carbon::help {

void ShowTag(const std::string& text, Point mouse) {
  T().text = text;
  T().mouse = mouse;
  vxo::display::Invalidate();
}

void HideTag() {
  // With no tag up there is nothing to compose again.
  if (T().text.empty()) return;
  T().text.clear();
  vxo::display::Invalidate();
}

std::string ShownTag() { return T().text; }

void DrawTag(cairo_t* cr) {
  const Tag& t = T();
  if (t.text.empty()) return;
  const vxo::carbon::TextState font = TagFont();
  const int width = int(vxo::carbon::MeasureUTF8(font, t.text.data(), t.text.size())) + 2 * kPad;
  const int height = kLineHeight + 2 * kPad - 2;
  const vxo::display::ScreenSize screen = vxo::display::QueryScreenSize();
  int left = t.mouse.h + kRightOfPointer, top = t.mouse.v + kBelowPointer;
  // On a screen 1024 wide, a tag 100 wide for a mouse at 1000 would start at 1006 and end at 1106,
  // so it is pulled back to 924.
  if (left + width > screen.width) left = std::max(0, screen.width - width);
  if (top + height > screen.height) top = std::max(0, t.mouse.v - height - 4);  // above the pointer near the foot
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0x80 / 255.0, 0x80 / 255.0, 0x60 / 255.0);
  cairo_rectangle(cr, left, top, width, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1.0, 1.0, 0xC8 / 255.0);  // the pale yellow of a note
  // One unit smaller on each side, so the darker rectangle below stays visible as a frame.
  cairo_rectangle(cr, left + 1, top + 1, width - 2, height - 2);
  cairo_fill(cr);
  cairo_set_scaled_font(cr, vxo::carbon::detail::ScaledFontOf(font));
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
  cairo_move_to(cr, left + kPad, top + kPad + 9);
  cairo_show_text(cr, t.text.c_str());
  cairo_restore(cr);
}

}  // namespace vxo::carbon::help
