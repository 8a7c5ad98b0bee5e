/*
 * Keeps two unowned link pointers in plain statics; a set testing link hides the registered one
 * without replacing it.
 */
#include "mixer/KDXMixerEuConLink.h"

namespace {
KDXMixerEuConLink* sRegistered = nullptr;
KDXMixerEuConLink* sTesting = nullptr;
}  // namespace

KDXMixerEuConLink* QueryMixerEuConLink() { return sTesting != nullptr ? sTesting : sRegistered; }
void SetMixerEuConLink(KDXMixerEuConLink* link) { sRegistered = link; }
void SetMixerEuConLinkForTesting(KDXMixerEuConLink* link) { sTesting = link; }
