#include "framework/KDXNotificationCenter.h"

#include <vector>

#include "platform/carbon/QDPorts.h"

KDXNotifier::KDXNotifier(KDXNotificationCenter* center) : fCenter(center) {
  if (fCenter != nullptr) fCenter->AddNotifier(this);
}

void KDXNotifier::SetNotificationCenter(KDXNotificationCenter* center) { fCenter = center; }

KDXNotifier::~KDXNotifier() {
  if (fCenter != nullptr) fCenter->RemoveNotifier(this);
}

void KDXNotifier::Invalidate(void*) {}
void KDXNotifier::NotifyWithArgs(int32_t, va_list) {}
void KDXNotifier::Notify(int32_t) {}

KDXNotificationCenter::~KDXNotificationCenter() {
  // Copied first: SetNotificationCenter may be overridden to do more.
  std::vector<KDXNotifier*> notifiers(fNotifiers.begin(), fNotifiers.end());
  for (KDXNotifier* n : notifiers) n->SetNotificationCenter(nullptr);
  fNotifiers.clear();
}

// Walks a copy of the set and skips notifiers that have left it meanwhile:
// a handler may delete itself, and a nested delivery may see a notifier
// delete itself before the outer walk reaches it. Notifiers added during
// the walk hear from the next delivery on.
template <typename Call>
void KDXNotificationCenter::Deliver(Call call) {
  // Observers may draw: the port current before the delivery comes back.
  GrafPtr saved = nullptr;
  GetPort(&saved);
  std::vector<KDXNotifier*> notifiers(fNotifiers.begin(), fNotifiers.end());
  for (KDXNotifier* n : notifiers) {
    if (fNotifiers.count(n) != 0) call(n);
  }
  SetPort(saved);
}

void KDXNotificationCenter::Notify(int32_t id) {
  if (fDisableCount != 0) return;
  Deliver([id](KDXNotifier* n) { n->Notify(id); });
}

void KDXNotificationCenter::NotifyWithArgs(int32_t id, ...) {
  if (fDisableCount != 0) return;
  if (fIdsInDelivery.count(id) != 0) return;  // nested publication of the same id
  fIdsInDelivery.insert(id);
  va_list args;
  va_start(args, id);
  Deliver([id, &args](KDXNotifier* n) {
    // Each notifier reads the arguments from the start.
    va_list copy;
    va_copy(copy, args);
    n->NotifyWithArgs(id, copy);
    va_end(copy);
  });
  va_end(args);
  fIdsInDelivery.erase(id);
}

void KDXNotificationCenter::InvalidateNotifiers(void* object) {
  std::vector<KDXNotifier*> notifiers(fNotifiers.begin(), fNotifiers.end());
  for (KDXNotifier* n : notifiers) {
    if (fNotifiers.count(n) != 0) n->Invalidate(object);
  }
}
