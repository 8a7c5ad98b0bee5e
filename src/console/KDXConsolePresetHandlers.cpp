/*
 * Carries settings between the preset popups and the panes: a handler fetches them from its pane,
 * hands them out as a byte block, and passes an accepted block back. Input, output, mix and
 * patchbay blocks go through KDXReadPresetBlock into a typed block before they are applied or
 * compared, while matrix blocks stay raw bytes throughout. Current settings are fetched anew for
 * each call. The pane must outlive its handler, which holds only a plain pointer to it.
 */
#include "console/KDXConsolePresetHandlers.h"

#include <algorithm>

namespace {

// Whether given holds current's settings: both through the check, the
// current block's version deciding.
template <class Block>
bool Compare(const Block& current, const UInt8* bytes, size_t length) {
  Block given;
  // The read must come first: given holds the block's settings only once it succeeds, and a block
  // that fails counts as different.
  return KDXReadPresetBlock(bytes, length, given) && KDXCompareBlocks(current, given);
}

// Sends the factory settings through the same image and reader as a block from outside, so both
// comparisons follow the same rules.
template <class Block>
bool CompareWithImage(const Block& current, const Block& factory) {
  const auto image = KDXImageOf(factory);
  return Compare(current, image.data(), image.size());
}

// The first n bytes of the payloads (after the 12-byte headers).
bool SamePayload(const KDXParamBlock& a, const UInt8* b, size_t bLength, size_t n) {
  // Both must reach n payload bytes, but a longer b can still match, since its tail is not looked
  // at. With n = 8 each needs 20 bytes, and a b of 24 leaves its last 4 uncompared.
  if (a.size() < 12 + n || bLength < 12 + n) return false;
  return std::equal(a.begin() + 12, a.begin() + 12 + long(n), b + 12);
}

}  // namespace

// ---- input

KDXParamBlock KDXInputConfigHandler::GetBlock() { return KDXOutgoingBlock(KDXImageOf(fPane->GetInputConfigBlock(fChannel))); }
KDXParamBlock KDXInputConfigHandler::GetFactoryBlock() { return KDXNativeBlock(KDXImageOf(fDefault)); }
void KDXInputConfigHandler::SetBlock(const UInt8* block, size_t length) {
  KDXInputConfigBlock b;
  // The kind is tested before the read, and a failure of either leaves the channel's settings as
  // they were.
  if (KDXQueryBlockMagic(block, length) == 'inpp' && KDXReadPresetBlock(block, length, b))
    fPane->SetInputConfigBlock(fChannel, b);
}
bool KDXInputConfigHandler::CompareBlock(const UInt8* block, size_t length) {
  return Compare(fPane->GetInputConfigBlock(fChannel), block, length);
}
bool KDXInputConfigHandler::CompareWithFactoryBlock() {
  return CompareWithImage(fPane->GetInputConfigBlock(fChannel), fDefault);
}

// ---- output

KDXParamBlock KDXOutputConfigHandler::GetBlock() {
  return KDXOutgoingBlock(KDXImageOf(fPane->GetOutputConfigBlock(fChannel)));
}
KDXParamBlock KDXOutputConfigHandler::GetFactoryBlock() { return KDXNativeBlock(KDXImageOf(fDefault)); }
void KDXOutputConfigHandler::SetBlock(const UInt8* block, size_t length) {
  KDXOutputConfigBlock b;
  if (KDXQueryBlockMagic(block, length) == 'outp' && KDXReadPresetBlock(block, length, b))
    fPane->SetOutputConfigBlock(fChannel, b);
}
bool KDXOutputConfigHandler::CompareBlock(const UInt8* block, size_t length) {
  return Compare(fPane->GetOutputConfigBlock(fChannel), block, length);
}
bool KDXOutputConfigHandler::CompareWithFactoryBlock() {
  return CompareWithImage(fPane->GetOutputConfigBlock(fChannel), fDefault);
}

// ---- mix

KDXParamBlock KDXMixConfigHandler::GetBlock() { return KDXOutgoingBlock(KDXImageOf(fPane->GetMixConfigBlock(fMappedIndex))); }
KDXParamBlock KDXMixConfigHandler::GetFactoryBlock() { return KDXNativeBlock(KDXImageOf(fDefault)); }
void KDXMixConfigHandler::SetBlock(const UInt8* block, size_t length) {
  KDXMixConfigBlock b;
  // fMappedIndex is read at each call, so the tab strip must have stored its tab's value before
  // the popup uses this handler.
  if (KDXQueryBlockMagic(block, length) == 'mxer' && KDXReadPresetBlock(block, length, b))
    fPane->SetMixConfigBlock(fMappedIndex, b);
}
bool KDXMixConfigHandler::CompareBlock(const UInt8* block, size_t length) {
  return Compare(fPane->GetMixConfigBlock(fMappedIndex), block, length);
}
bool KDXMixConfigHandler::CompareWithFactoryBlock() {
  return CompareWithImage(fPane->GetMixConfigBlock(fMappedIndex), fDefault);
}

// ---- patchbay

KDXParamBlock KDXPatchbayHandler::GetBlock() { return KDXOutgoingBlock(KDXImageOf(fPane->GetPatchbayConfigBlock())); }
KDXParamBlock KDXPatchbayHandler::GetFactoryBlock() {
  // The factory patchbay comes from the pane at each call, not from a member as in the three
  // handlers above.
  return KDXNativeBlock(KDXImageOf(fPane->GetFactoryPatchbayConfigBlock()));
}
void KDXPatchbayHandler::SetBlock(const UInt8* block, size_t length) {
  KDXPatchbayConfigurationBlock b;
  if (KDXQueryBlockMagic(block, length) == 'pbcb' && KDXReadPresetBlock(block, length, b))
    fPane->SetPatchbayConfigBlock(b);
}
bool KDXPatchbayHandler::CompareBlock(const UInt8* block, size_t length) {
  return Compare(fPane->GetPatchbayConfigBlock(), block, length);
}
bool KDXPatchbayHandler::CompareWithFactoryBlock() {
  return CompareWithImage(fPane->GetPatchbayConfigBlock(), fPane->GetFactoryPatchbayConfigBlock());
}

// ---- matrix

KDXParamBlock KDXMatrixHandler::GetBlock() { return fPane->GetMatrixConfigBlock(); }
KDXParamBlock KDXMatrixHandler::GetFactoryBlock() { return fPane->GetMatrixFactoryConfigBlock(); }
void KDXMatrixHandler::SetBlock(const UInt8* block, size_t length) {
  // Only the kind is tested here; the bytes go on to the pane as they came, with their length.
  if (KDXQueryBlockMagic(block, length) == 'mtrx') fPane->SetMatrixConfigBlock(block, length);
}
bool KDXMatrixHandler::CompareBlock(const UInt8* block, size_t length) {
  const KDXParamBlock current = fPane->GetMatrixConfigBlock();
  // The size test guards the subtraction, which is unsigned and would wrap to a huge count for a
  // shorter block. A difference in the header alone does not count.
  return current.size() >= 12 && SamePayload(current, block, length, current.size() - 12);
}
bool KDXMatrixHandler::CompareWithFactoryBlock() {
  const KDXParamBlock factory = fPane->GetMatrixFactoryConfigBlock();
  const KDXParamBlock current = fPane->GetMatrixConfigBlock();
  // Here the factory payload sets the length compared, so a longer current block can still match.
  return factory.size() >= 12 && SamePayload(current, factory.data(), factory.size(), factory.size() - 12);
}
