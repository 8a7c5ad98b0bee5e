// Loading and bypassing a strip's analog character in its fixed slots.
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOCharacterList.h"
#include "model/VXOSlotManager.h"

namespace {
// The manufacturer code shared by every preset in the table below.
constexpr OSType kShapers = 'QVZ ';

// The polynomial maps: 1.0, three coefficients, 1.0, 0.0.
constexpr VXOCharacterSlotPreset Nl(double a, double b, double c) {
  return {kShapers, 'nl04', 6, {1.0, a, b, c, 1.0, 0.0}};
}
constexpr VXOCharacterSlotPreset Snl(double a, double b, double c) {
  return {kShapers, 'snl4', 6, {1.0, a, b, c, 1.0, 0.0}};
}
// Only the first two parameters are sent for this type, since the count is 2; the rest of the
// ten-element array stays zero.
constexpr VXOCharacterSlotPreset Scp() { return {kShapers, 'scp2', 2, {0.5, 0.0}}; }
// The dB-domain maps: four values, then six 0.0.
constexpr VXOCharacterSlotPreset Db(OSType type, double a, double b, double c, double d) {
  return {kShapers, type, 10, {a, b, c, d, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
}

constexpr VXOCharacterSlotPreset kTransformer = Snl(0.005, -0.013, 0.0);
constexpr VXOCharacterSlotPreset kValve0 = Nl(-0.025, 0.01, -0.008);
constexpr VXOCharacterSlotPreset kValve1 = Nl(0.05, 0.0, 0.01);
constexpr VXOCharacterSlotPreset kFET = Nl(0.06, 0.045, 0.02);
constexpr VXOCharacterSlotPreset kTubeMicLG = Nl(-0.02, 0.0, 0.0);
}  // namespace

// The position in this table is the character type value itself, so inserting or reordering
// entries would change what an already stored value loads. Add new entries at the end and raise
// kVXONumCharacters with them.
const VXOCharacterEntry gCharacterList[kVXONumCharacters] = {
    {"None", 0, {}},
    {"Transformer", 1, {kTransformer}},
    {"Valve", 2, {kValve0, kValve1}},
    {"FET", 1, {kFET}},
    {"SoftSat", 3, {kValve0, kValve1, Scp()}},
    {nullptr, 0, {}},
    {"Boutique Tube", 1, {kFET}},
    {"1-American Transformer", 1, {Snl(0.0009, 0.0, 0.0)}},
    {"2-American Transformer", 1, {kTransformer}},
    {"1-California Tube Mic", 1, {Nl(-0.016, 0.003, 0.00035)}},
    {"2-California Tube Line", 1, {Nl(0.028, 0.013, 0.0017)}},
    {"1-Modern Tube DI", 1, {Nl(-0.02, 0.01, 0.01)}},
    {"2-Modern Tube EQ", 2, {kValve0, kValve1}},
    {"3-Modern Tube Soft Sat", 3, {kValve0, kValve1, Scp()}},
    {"4-Modern Tube Mic LG", 1, {kTubeMicLG}},
    {"5-Modern Tube Mic MG", 1, {Nl(0.1, 0.02, 0.01)}},
    {"6-Modern Tube Mic HG", 1, {Nl(-0.02, 0.03, 0.0)}},
    {"7-Modern Tube Sym", 2, {Snl(-0.002, -0.004, 0.0), Nl(0.02, 0.0, -0.005)}},
    {"8-Modern Tube Mic Soft Sat", 2, {kTubeMicLG, Scp()}},
    {"Classic British Mic Pre", 2, {Db('nld4', 0.0, -74.0, -149.9, -300.0), Db('snd4', 0.0, -62.07, -300.0, -300.0)}},
    {"American Solid State",
     2,
     {{kShapers, 'nld4', 10, {0.59, -75.89, -48.99, -300.0, 0.0, 0.0, 0.0, 0.0, -0.62, 0.0}},
      {kShapers, 'snd4', 10, {0.29, -75.88, -92.03, -52.57, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}}}},
    {"01-California Vocal Box", 1, {Db('nld4', 0.0, -100.0, -85.0, -90.0)}},
    {"02-California Vocal Box Drive", 1, {Db('nld4', 0.0, -86.0, -65.22, -90.0)}},
    {"British Mic Pre Clone", 2, {Db('nld4', 0.0, -71.81, -300.0, -67.07), Db('snd4', 0.0, -46.22, -300.0, -300.0)}},
};

void VXOAbstractChannelStrip::DoSetCharacterType(double value) {
  // Truncated toward zero: 2.9 is entry 2, -0.5 entry 0.
  const SInt32 k = VXOParameterPosition(value);
  // Accepts 0 to 23. A value such as 24.0 or -1.0 returns here and leaves the loaded character in
  // place, unlike entry 0, which empties the slots.
  if (!(k >= 0 && k < kVXONumCharacters) || mInserts == nullptr) return;
  const VXOCharacterEntry& entry = gCharacterList[k];
  // Lives to the end of the function, so all four slot changes fall into one batch on the owning
  // graph.
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  // Visits all four fixed slots whatever the entry's count, so nothing of the previous character
  // remains. Going from SoftSat (3) to Valve (2) reloads slots 0 and 1 and empties slots 2 and 3.
  for (long s = 0; s < 4; s++) {
    if (s < entry.count) {
      const VXOCharacterSlotPreset& p = entry.slots[s];
      mInserts->InsertPlugin(s, p.manufacturer, p.type, true);
      // Comes after the insertion because the values are addressed to the slot and must reach the
      // plug-in just put there.
      mInserts->SetParametersForSlot(s, p.numParameters, p.parameters);
    } else {
      // Code -1 empties the slot.
      mInserts->InsertPlugin(s, -1L, false);
    }
  }
}

void VXOAbstractChannelStrip::DoSetCharacterBypass(double value) {
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  // Covers slots 0 to 3 only, so the user inserts from slot 4 up keep their own bypass. Any
  // non-zero value bypasses, 0.5 as well as 1.0.
  for (long s = 0; s < 4; s++) mInserts->SetSlotBypass(s, value != 0.0);
}
