/*
 * Gives the lamp switches of one colour a single shared set of images, held in a static pointer
 * per colour and counted by subscription. The first switch of a colour loads the set from its
 * resource, later ones subscribe to the same set, and the destructor whose unsubscription reports
 * true deletes it. A colour outside the five has neither a resource nor a pointer, so construction
 * and destruction both pass it by.
 */
#include "widgets/KDXColorSwitch.h"

#include <memory>
#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "framework/KDXSwitchBuffers.h"

KDXSwitchBuffers* KDXColorSwitch::gfRedImages = nullptr;
KDXSwitchBuffers* KDXColorSwitch::gfYellowImages = nullptr;
KDXSwitchBuffers* KDXColorSwitch::gfAmberImages = nullptr;
KDXSwitchBuffers* KDXColorSwitch::gfGreenImages = nullptr;
KDXSwitchBuffers* KDXColorSwitch::gfBlueImages = nullptr;

namespace {

// The QuickDraw set's buffer of each 'Swtc' entry: the resource lists up
// off, down off, up on, down on; the set keeps up off, down on, up on,
// down off.
constexpr int kBufferOfEntry[4] = {0, 3, 2, 1};

}  // namespace

ResID KDXColorSwitch::SwitchResourceOf(KDXSwitchColor color) {
  switch (color) {
    case kKDXRedSwitch:
      return 4106;
    case kKDXYellowSwitch:
      return 4105;
    case kKDXAmberSwitch:
      return 4107;
    case kKDXGreenSwitch:
      return 4108;
    case kKDXBlueSwitch:
      return 4109;
    default:
      return 0;
  }
}

// Returns the address of the static pointer, not the set, so that the constructor can fill it and
// the destructor can clear it for all switches of the colour.
KDXSwitchBuffers** KDXColorSwitch::SharedSetOf(KDXSwitchColor color) {
  switch (color) {
    case kKDXRedSwitch:
      return &gfRedImages;
    case kKDXYellowSwitch:
      return &gfYellowImages;
    case kKDXAmberSwitch:
      return &gfAmberImages;
    case kKDXGreenSwitch:
      return &gfGreenImages;
    case kKDXBlueSwitch:
      return &gfBlueImages;
    default:
      return nullptr;
  }
}

KDXSwitchBuffersQD* KDXColorSwitch::LoadSwitchBuffers(ResID id) {
  KDXSwitchResource resource(id);
  std::unique_ptr<KDXSwitchImageBuffer> buffers[4];
  for (UInt32 i = 0; i < 4; ++i) {
    // Entry i takes words 2i and 2i + 1 of the list, so entry 2 is words 4 and 5. A first word of
    // 0x10020000 gives picture id 0x1002.
    const bool listed = i < resource.QueryCountA();
    // An entry's first word holds the picture id in its upper half (the
    // 16-bit id at the entry's start); its second word the mask index.
    const ResID pictureId = listed ? ResID(resource.QueryListA()[2 * i] >> 16) : 0;
    const ResID maskId = listed ? resource.QueryNthPreferredMaskId(long(resource.QueryListA()[2 * i + 1])) : 0;
    auto* switchPict = new (std::nothrow) KDXPictureResource(pictureId, 1);
    KDXAssertText(switchPict != nullptr && switchPict->DoLoad(), "switchPict != NULL", "");
    auto* maskPict = new (std::nothrow) KDXPictureResource(maskId, 1);
    KDXAssertText(maskPict != nullptr && maskPict->DoLoad(), "maskPict != NULL", "");
    auto* look = new (std::nothrow) KDXAlphaBackingPixmap(*switchPict, *maskPict);
    KDXAssertText(look != nullptr, "fSwitches[i] != NULL", "");
    // Entry 1, the down off look, goes to buffer 3, and entry 3, down on, to buffer 1.
    buffers[kBufferOfEntry[i]].reset(look);
    delete switchPict;
    delete maskPict;
  }
  auto* set = new (std::nothrow) KDXSwitchBuffersQD(buffers, resource.QueryHotSpot());
  KDXAssertText(set != nullptr, "fSwitches != NULL", "");
  return set;
}

KDXColorSwitch::KDXColorSwitch(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                               KDXSwitchColor color)
    : KDXAlphaTrackedToggleButtonWidget(bounds, name, host), fSwitchColor(color) {
  if (KDXSwitchBuffers** shared = SharedSetOf(color)) InitSwitchBuffers(*shared, SwitchResourceOf(color));
}

KDXColorSwitch::~KDXColorSwitch() {
  // The set is found again by the stored colour, so fSwitchColor must not change during the
  // switch's life. Clearing the pointer after the delete makes the next switch of this colour load
  // a new set instead of subscribing to a deleted one.
  KDXSwitchBuffers** shared = SharedSetOf(fSwitchColor);
  if (shared != nullptr && *shared != nullptr && (*shared)->UnsubscribeFrom()) {
    delete *shared;
    *shared = nullptr;
  }
}

// shared is a reference to the colour's static pointer, so a set loaded here is there for the next
// switch too. The loading switch subscribes like the others, which keeps the count equal to the
// number of switches.
void KDXColorSwitch::InitSwitchBuffers(KDXSwitchBuffers*& shared, ResID id) {
  if (shared == nullptr) {
    shared = LoadSwitchBuffers(id);
    KDXAssertText(shared != nullptr, "ptr != NULL", "Loading Switch Buffer");
  }
  shared->SubscribeTo();
  fSwitchBuffers = shared;
}
