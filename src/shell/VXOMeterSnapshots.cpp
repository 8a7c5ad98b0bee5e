#include "shell/VXOMeterSnapshots.h"

#include <cmath>
#include <cstring>

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOMeters.h"
#include "platform/core/Clock.h"

extern VXOConnection* gVXODriverConnection;

bool gFrontPanelMetersEnabled = true;
int gFrontPanelMetersStaticImage = 0;
float gMeterSnapshots[kMeterSnapshotCount][kMeterSnapshotValues] = {
    {0.25118864f, 1.0f, 0.1f, 0.50118723f},  // 10^-0.6, 1, 0.1, 10^-0.3; zeros after
};

namespace {

// The shared generator. Seeding follows the framework's rule; the output
// step (which the seeding leaves to us) runs the subtract-with-borrow
// recurrence x[n] = x[n-24] - x[n-37] - borrow over the table and adds the
// congruential generator to each word, a whole table of words at a time.
class MeterRandom {
 public:
  MeterRandom() {
    const UInt32 s = UInt32(vxo::clock::WallSeconds());
    Seed(s, (s >> 16) * (s & 0xFFFF));
  }

  void Seed(UInt32 seed1, UInt32 seed2) {
    if (seed1 == 0 || seed2 == 0) seed1 = seed2 = 1;
    UInt32 x = seed1, y = seed2;
    for (UInt32& word : fTable) {
      word = 0;
      for (int bit = 0; bit < 32; ++bit) {
        x *= 69069u;
        y ^= y >> 15;
        y ^= y << 17;
        word = (word >> 1) | ((x ^ y) & 0x80000000u);
      }
    }
    fCongruential = x;
    fBorrow = 0;
    fBytesLeft = 0;
  }

  float Uniform() {
    UInt32 w = NextWord() & 0x7FFFFFFFu;
    double r;
    if (w > 0xFFFFFFu) {
      r = w * std::ldexp(1.0, -31);
    } else {
      double scale = std::ldexp(1.0, -31);
      UInt32 b;
      do {
        b = NextByte() & 0x7Fu;
        scale *= std::ldexp(1.0, -7);
      } while (b == 0);
      r = double(w | (b << 24)) * scale;
    }
    float f = float(r);
    return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);  // rounding must not reach 1
  }

 private:
  static constexpr int kWords = 37, kShortLag = 24;

  void Refill() {
    for (int i = 0; i < kWords; ++i) {
      const UInt32 a = fTable[(i + kWords - kShortLag) % kWords];
      const UInt32 b = fTable[i];
      const UInt64 d = UInt64(a) - UInt64(b) - fBorrow;
      fBorrow = d >> 63;  // it went below zero
      fTable[i] = UInt32(d);
      fCongruential = fCongruential * 69069u + 1234567u;
      const UInt32 out = fTable[i] + fCongruential;
      std::memcpy(fOutput + 4 * i, &out, 4);
    }
    fBytesLeft = sizeof fOutput;
  }
  UInt8 NextByte() {
    if (fBytesLeft == 0) Refill();
    return fOutput[sizeof fOutput - fBytesLeft--];
  }
  UInt32 NextWord() {
    if (fBytesLeft < 4) Refill();  // a word never straddles two refills
    UInt32 w;
    std::memcpy(&w, fOutput + sizeof fOutput - fBytesLeft, 4);
    fBytesLeft -= 4;
    return w;
  }

  UInt32 fTable[kWords] = {};
  UInt32 fCongruential = 0;
  UInt64 fBorrow = 0;
  UInt8 fOutput[4 * kWords] = {};
  size_t fBytesLeft = 0;
};

MeterRandom& PRNG() {
  static MeterRandom* r = new MeterRandom;
  return *r;
}

// The mark of the picture items: from the 'enaM' item + 2 on.
constexpr short kFirstPictureOffset = 2;

}  // namespace

float KDXMeterUniform() { return PRNG().Uniform(); }

void KDXDrawRandomMeterSnapshot() {
  float* values = gMeterSnapshots[kMeterSnapshotCount - 1];
  for (int i = 0; i < kMeterSnapshotValues; ++i) {
    do {
      values[i] = float(std::pow(10.0, -50.0 * KDXMeterUniform() / 10.0));
    } while (i % 2 == 1 && values[i] < values[i - 1]);
  }
}

KDXMeterSnapCommandsHandler::KDXMeterSnapCommandsHandler() {
  gMenuManager->InstallMenuAdjuster(new KDXMeterSnapEnableItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXMeterSelectItemAdjuster);
  if (gMenuManager->Command2Menu('enaM') != 0)
    if (MenuRef menu = GetMenuHandle(kMeterSnapshotMenuId))
      gMenuManager->InstallDynamicCommandMapper(new KDXMeterSnapCommandsMapper(menu));
}

int KDXMeterSnapCommandsHandler::HandleCommand(long command) {
  if (command == 'enaM') {
    gFrontPanelMetersEnabled = true;
    gFrontPanelMetersStaticImage = 0;
    VXOSetMeterEnable(gVXODriverConnection, 1);
    HiliteMenu(0);
    return 1;
  }
  if (command != 'selM') return 0;
  const int image = int(gMenuManager->GetLastMenuSelection() & 0xFFFF) - 3;
  // Only the 16 pictures: any other item (or no selection) changes nothing.
  if (image >= 0 && image < kMeterSnapshotCount) {
    gFrontPanelMetersEnabled = false;
    gFrontPanelMetersStaticImage = image;
    if (image == kMeterSnapshotCount - 1) KDXDrawRandomMeterSnapshot();
    VXOSetMeterEnable(gVXODriverConnection, 0);
    VXOSetHWMeterData(gMeterSnapshots[image]);
  }
  HiliteMenu(0);
  return 1;
}

bool KDXMeterSnapCommandsMapper::MapToCommand(short menuId, short item, long& command) {
  if (menuId != kMeterSnapshotMenuId || fMenu == nullptr) return false;
  command = item == 1 ? 'enaM' : 'selM';
  return true;
}

void KDXMeterSnapEnableItemAdjuster::AdjustMenus() {
  if (fMenu) SetItemMark(fMenu, MenuItemIndex(fItem), gFrontPanelMetersEnabled ? checkMark : noMark);
}

void KDXMeterSelectItemAdjuster::AdjustMenus() {
  if (fMenu == nullptr) return;
  for (int n = 0; n < kMeterSnapshotCount; ++n) {
    const short item = short(fItem + kFirstPictureOffset + n);
    const bool shown = !gFrontPanelMetersEnabled && item - 3 == gFrontPanelMetersStaticImage;
    SetItemMark(fMenu, MenuItemIndex(item), shown ? checkMark : noMark);
  }
}
