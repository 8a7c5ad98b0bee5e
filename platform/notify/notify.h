// Darwin notifications between the processes of one user. A registration
// is a datagram socket of the registering process in the user's runtime
// folder (platform/core/RuntimeDirectory.h), named after a hash of the
// notification name, the process and the token; a post sends one datagram
// to each socket of the name, and drops a socket that refuses it (its
// process has ended). The process's sockets go when it exits; its first
// registration removes the user's sockets that nobody reads any more.
// Any thread.
#pragma once

#include <cstdint>

#include "platform/cf/CFMachPort.h"

enum : uint32_t {
  NOTIFY_STATUS_OK = 0,
  NOTIFY_STATUS_INVALID_NAME = 1,
  NOTIFY_STATUS_INVALID_TOKEN = 2,
  NOTIFY_STATUS_INVALID_PORT = 3,
  NOTIFY_STATUS_FAILED = 1000000,
};
// Register with the port given instead of making a new one.
enum : int { NOTIFY_REUSE = 0x00000001 };

// OK also when nobody listens; FAILED when the runtime folder is not ours.
uint32_t notify_post(const char* name);
// Without NOTIFY_REUSE a new port is made and returned in *notify_port
// (the caller closes it after notify_cancel). With it, *notify_port must be
// a port of CFMachPortGetPort that serves no other registration yet.
uint32_t notify_register_mach_port(const char* name, mach_port_t* notify_port, int flags, int* out_token);
// Removes the registration; its port then receives nothing more.
uint32_t notify_cancel(int token);
