// Notices that come up while an Apple event is handled (a document that
// cannot be opened, say) are not posed inside the handler: its reply would
// wait for the user, and every further event, handled inside the dialog's
// modal loop, would nest another dialog. They are queued, at most
// kKDXMaxDeferredDialogs (further ones are logged and dropped), and posed
// one at a time from the event loop after the handler has replied.
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>

constexpr size_t kKDXMaxDeferredDialogs = 8;

// Marks the handling of an Apple event for as long as it lives.
class KDXAppleEventScope {
 public:
  KDXAppleEventScope();
  ~KDXAppleEventScope();
  KDXAppleEventScope(const KDXAppleEventScope&) = delete;
  KDXAppleEventScope& operator=(const KDXAppleEventScope&) = delete;
};
bool KDXIsHandlingAppleEvent();

// Poses the notice now, or queues it inside an Apple event (or while a
// queued one is up, so that they never nest). False when it was dropped
// because the queue is full; what names it in the log.
bool KDXPoseOrDefer(const char* what, std::function<void()> pose);
// Always queues the notice, posed from the event loop once the caller has
// returned (a command handled inside a socket's callback, say); false when
// the queue is full.
bool KDXDeferNotice(const char* what, std::function<void()> pose);
// Queued and not posed yet.
size_t KDXDeferredDialogsPending();
// Tests: forgets what is queued.
void KDXDropDeferredDialogs();
