// HIView on the Control Manager's controls: frames, bounds, display and
// conversion, the segmented and image views, and the bundle's images.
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

// ---- HIView

OSStatus HIViewGetFrame(HIViewRef v, HIRect* frame) {
  if (!Known(v) || frame == nullptr) return paramErr;
  frame->origin.x = v->bounds.left;
  frame->origin.y = v->bounds.top;
  frame->size.width = v->bounds.right - v->bounds.left;
  frame->size.height = v->bounds.bottom - v->bounds.top;
  return noErr;
}
OSStatus HIViewSetFrame(HIViewRef v, const HIRect* frame) {
  if (!Known(v) || frame == nullptr) return paramErr;
  // The four edges are floored, not the size, so a fractional frame can change width: x 10.5 with
  // width 20.5 gives left 10 and right 31, which reads back as width 21. Rect takes its fields as
  // top, left, bottom, right.
  Rect r{SInt16(std::floor(frame->origin.y)), SInt16(std::floor(frame->origin.x)),
         SInt16(std::floor(frame->origin.y + frame->size.height)), SInt16(std::floor(frame->origin.x + frame->size.width))};
  SetControlBounds(v, &r);
  return noErr;
}
OSStatus HIViewGetBounds(HIViewRef v, HIRect* bounds) {
  if (!Known(v) || bounds == nullptr) return paramErr;
  // The view's own coordinates start at its top left corner, so only the size comes from the
  // stored bounds.
  bounds->origin.x = bounds->origin.y = 0;
  bounds->size.width = v->bounds.right - v->bounds.left;
  bounds->size.height = v->bounds.bottom - v->bounds.top;
  return noErr;
}
OSStatus HIViewSetVisible(HIViewRef v, Boolean visible) { return SetControlVisibility(v, visible, true); }
Boolean HIViewIsVisible(HIViewRef v) { return IsControlVisible(v); }
OSStatus HIViewSetNeedsDisplay(HIViewRef v, Boolean needs) {
  if (!Known(v)) return paramErr;
  // A false value withdraws nothing: a redraw already asked for stands, and the call still returns
  // noErr.
  if (needs) Redraw(v);
  return noErr;
}
WindowRef HIViewGetWindow(HIViewRef v) { return GetControlOwner(v); }

OSStatus HIViewConvertRect(HIRect* rect, HIViewRef from, HIViewRef to) {
  // A null view stands for the root. With both null the rectangle is left as it is. Two views are
  // taken to share a window, since their owners are not compared.
  if (rect == nullptr || (from != nullptr && !Known(from)) || (to != nullptr && !Known(to))) return paramErr;
  // Through content coordinates; the root is the window's structure.
  auto rootOffset = [](HIViewRef v, float& dx, float& dy) {
    // The offset needs a window, and the root has none of its own here, so the view at the other
    // end of the conversion supplies it.
    Rect s = StructureRect(v->owner), c = ContentRect(v->owner);
    dx = float(c.left - s.left);
    dy = float(c.top - s.top);
  };
  float dx = 0, dy = 0;
  // First step, into content coordinates. A view adds its origin, while the root subtracts the
  // content's inset: with content 22 below the structure's top, root y 30 becomes 8.
  if (from != nullptr) {
    rect->origin.x += from->bounds.left;
    rect->origin.y += from->bounds.top;
  } else if (to != nullptr) {
    rootOffset(to, dx, dy);
    rect->origin.x -= dx;
    rect->origin.y -= dy;
  }
  // Second step, out of content coordinates, with the signs reversed. From a view at left 30 to
  // one at left 10, x 5 becomes 35 and then 25.
  if (to != nullptr) {
    rect->origin.x -= to->bounds.left;
    rect->origin.y -= to->bounds.top;
  } else if (from != nullptr) {
    rootOffset(from, dx, dy);
    rect->origin.x += dx;
    rect->origin.y += dy;
  }
  return noErr;
}

OSStatus HIViewFindByID(WindowRef w, ControlID id, HIViewRef* out) { return GetControlByID(w, &id, out); }

// ---- segmented views

OSStatus HISegmentedViewSetSegmentCount(HIViewRef v, UInt32 count) {
  if (!Known(v) || v->kind != kControlKindHISegmentedView || count > 1000) return paramErr;
  // Segments below the new count keep their label and behavior; those above it are dropped.
  v->segments.resize(count);
  v->maximum = SInt32(count);
  v->minimum = 0;
  // A value past the end falls back to 0 rather than to the last segment: value 5 with a new count
  // of 3 becomes 0, which names no segment because numbering starts at 1.
  if (v->value > v->maximum) v->value = 0;
  Redraw(v);
  return noErr;
}
UInt32 HISegmentedViewGetSegmentCount(HIViewRef v) { return Known(v) ? UInt32(v->segments.size()) : 0; }
OSStatus HISegmentedViewSetSegmentBehavior(HIViewRef v, UInt32 segment, HISegmentBehavior behavior) {
  // Segment numbers are 1-based while the vector is 0-based, so segment 1 is element 0. Number 0
  // must be refused, or the subtraction would wrap around.
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return paramErr;
  v->segments[segment - 1].behavior = behavior;
  return noErr;
}
HISegmentBehavior HISegmentedViewGetSegmentBehavior(HIViewRef v, UInt32 segment) {
  // The 0 returned for a bad view or number cannot be told from a stored behavior of 0.
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return 0;
  return v->segments[segment - 1].behavior;
}
OSStatus HISegmentedViewSetSegmentLabel(HIViewRef v, UInt32 segment, CFStringRef label) {
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return paramErr;
  v->segments[segment - 1].label = vxo::cf::UTF8Of(label);
  Redraw(v);
  return noErr;
}
OSStatus HISegmentedViewCopySegmentLabel(HIViewRef v, UInt32 segment, CFStringRef* label) {
  if (!Known(v) || label == nullptr || segment < 1 || segment > v->segments.size()) return paramErr;
  *label = MakeCFString(v->segments[segment - 1].label);
  return noErr;
}

// ---- images

OSStatus HIImageViewSetImage(HIViewRef v, CGImageRef image) {
  if (!Known(v) || v->kind != kControlKindHIImageView) return paramErr;
  // Retaining before releasing matters when the same image is set again: if the view held the last
  // reference, the other order would destroy it. A null image clears the view.
  CGImageRetain(image);
  CGImageRelease(v->image);
  v->image = image;
  Redraw(v);
  return noErr;
}
// The caller receives its own reference and must release it.
CGImageRef HIImageViewCopyImage(HIViewRef v) { return Known(v) ? CGImageRetain(v->image) : nullptr; }

OSStatus HIImageViewSetAlpha(HIViewRef v, CGFloat alpha) {
  // The range test is written as a negated conjunction so that NaN, which fails both comparisons,
  // is refused too.
  if (!Known(v) || v->kind != kControlKindHIImageView || !(alpha >= 0 && alpha <= 1)) return paramErr;
  if (v->imageAlpha == alpha) return noErr;
  v->imageAlpha = alpha;
  Redraw(v);
  return noErr;
}
CGFloat HIImageViewGetAlpha(HIViewRef v) { return Known(v) ? v->imageAlpha : 1; }

OSStatus HIViewGetBoundsOfSuperview(HIViewRef v, HIRect* bounds) {
  if (!Known(v) || bounds == nullptr) return paramErr;
  // The window's content area serves as the superview, however the view is nested. Left 100 and
  // right 500 give a width of 400 at origin 0, 0.
  Rect content{0, 0, 0, 0};
  GetWindowBounds(v->owner, kWindowContentRgn, &content);
  *bounds = HIRect{{0, 0}, {float(content.right - content.left), float(content.bottom - content.top)}};
  return noErr;
}

CGImageRef vxo::carbon::CreateBundleImage(const char* name, const char* type, const char* subdirectory) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return nullptr;
  std::string path = vxo::ApplicationResourcesFolder() + "/";
  if (subdirectory != nullptr && subdirectory[0] != '\0') {
    // Two dots in a row are refused anywhere, even inside a folder name such as "a..b", but
    // slashes are accepted here, unlike in the name.
    if (std::strstr(subdirectory, "..") != nullptr) return nullptr;
    path += std::string(subdirectory) + "/";
  }
  path += name;
  // The type is given without its dot: "Open", "png" and "Icons" lead to Icons/Open.png in the
  // resources folder.
  if (type != nullptr && type[0] != '\0') path += std::string(".") + type;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         CFIndex(path.size()), false);
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  // CFRelease must not be given null, hence the test; CGDataProviderRelease accepts null and needs
  // none.
  if (url != nullptr) CFRelease(url);
  // The data is decoded as PNG whatever the type argument says. The caller owns the returned
  // image.
  CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}
