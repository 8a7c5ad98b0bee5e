// The road of Apple events between processes: Unix domain sockets in the
// user's runtime directory ($XDG_RUNTIME_DIR, else /tmp/vxo-UID, mode 0700,
// whose owner and mode are checked), one connection per event, frames of
// AEWire.h. The listener accepts only peers of our own user id, reads all
// of them at once without blocking, gives each 2 s to deliver its frame,
// and keeps at most 32 open (a newcomer displaces the one idle the longest).
// Not the Apple Event Manager's logic (AppleEvents.cpp). Any thread; the
// listener runs a thread of its own and hands events to a callback.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/carbon/AEWire.h"

namespace vxo::ae::transport {

// The folder for our sockets; created when missing. noErr, or
// connectionInvalid when it is not a directory of ours closed to others.
OSErr RuntimeDirectory(std::string* path);
// "vxo-ae-vCon.sock": a signature's bytes outside [A-Za-z0-9] are written
// as %XX so that no signature names another path.
std::string SocketNameForSignature(OSType signature);
std::string SocketNameForPid(pid_t pid);

// The credential rule: a peer must run under our own user id.
bool PeerUidAllowed(uid_t peer, uid_t self);
// Reads SO_PEERCRED of a connected socket; false when unreadable or refused.
bool PeerAllowed(int fd, pid_t* peerPid);

// An event that came in; reply() sends the answer (once) when the sender
// waits for one and closes the connection either way.
struct Incoming {
  wire::Message message;
  pid_t senderPid = 0;
  int replyFd = -1;
};
using IncomingHandler = std::function<void(Incoming&&)>;

// Starts listening on the signature's and the process id's sockets.
OSErr StartListener(OSType signature, IncomingHandler handler);
void StopListener();
// Writes the reply frame (if fd >= 0) and closes fd. With confirm, waits
// (at most 2 s) for the sender's receipt: true only when the sender was
// still waiting and took the whole reply; without, true when the frame
// was written.
bool SendReply(int fd, const wire::Message& reply, bool confirm = false);

// Sends to the socket at path; with a reply wanted waits up to timeoutNanos
// (UINT64_MAX: no limit) of real time, and sends the receiver its receipt
// once the whole reply is in. noErr, procNotFound (no listener),
// errAETimeout, connectionInvalid.
OSErr SendMessage(const std::string& socketName, const wire::Message& message, uint64_t timeoutNanos,
                  wire::Message* reply);

}  // namespace vxo::ae::transport
