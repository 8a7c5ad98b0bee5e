/*
 * Measures one line of text, draws it clipped to a box in the current port and fits the box to it,
 * and preloads the faces used for text. The box is changed only after the drawing, so the clip
 * uses the caller's rectangle.
 */
#include "platform/carbon/MacTextEditor.h"

#include <cairo.h>

#include <algorithm>

#include <string>

#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/QDPorts.h"

OSStatus TXNDrawCFStringTextBox(CFStringRef text, Rect* box, ATSUStyle, const TXNTextBoxOptionsData* options) {
  if (text == nullptr || box == nullptr) return paramErr;
  const UInt32 tags = options != nullptr ? options->optionTags : 0;
  std::string utf8 = vxo::cf::UTF8Of(text);
  // cairo_show_text stops at the first zero byte, so cutting here keeps the measured width equal
  // to what is drawn.
  if (utf8.find('\0') != std::string::npos) utf8.resize(utf8.find('\0'));
  const SInt32 width = vxo::carbon::MeasureUTF8(utf8.data(), utf8.size());
  FontInfo info;
  GetFontInfo(&info);
  // An empty box or text skips the drawing, but the box is still fitted below.
  if ((tags & kTXNDontDrawTextMask) == 0 && !utf8.empty() && box->right > box->left && box->bottom > box->top) {
    GrafPtr port = nullptr;
    GetPort(&port);
    cairo_t* cr = vxo::qd::BeginDrawing(port);
    cairo_rectangle(cr, box->left, box->top, box->right - box->left, box->bottom - box->top);
    cairo_clip(cr);
    cairo_set_scaled_font(cr, vxo::carbon::detail::ScaledFontOf(port->text));
    cairo_set_source_rgb(cr, port->fore.red / 65535.0, port->fore.green / 65535.0, port->fore.blue / 65535.0);
    cairo_move_to(cr, box->left, box->top + info.ascent);
    cairo_show_text(cr, utf8.c_str());
    vxo::qd::EndDrawing(cr);
  }
  if ((tags & kTXNDontUpdateBoxRectMask) == 0) {
    // Box edges have 16 bits: left 32700 plus a width of 100 is 32800, which is stored as 32767
    // instead of wrapping negative.
    box->right = SInt16(std::min<SInt32>(32767, box->left + width));
    box->bottom = SInt16(std::min<SInt32>(32767, box->top + info.ascent + info.descent));
  }
  return noErr;
}

OSStatus TXNInitTextension() {
  // Measuring once in each face loads it, so the first drawn text waits for no font file.
  vxo::carbon::TextState state;
  for (Style face : {Style(normal), Style(bold)}) {
    state.face = face;
    vxo::carbon::MeasureUTF8(state, "x", 1);
    state.font = kFontIDMonaco;
    vxo::carbon::MeasureUTF8(state, "x", 1);
    state.font = systemFont;
  }
  return noErr;
}
