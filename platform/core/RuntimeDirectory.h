// The user's private folder for what our processes share on this machine
// (the Apple-event sockets, the notification sockets, the front-process
// record): $XDG_RUNTIME_DIR when it names an absolute path, else
// /tmp/vxo-UID, made with mode 0700 when missing. The folder must be a
// directory (not a link) of our own user that nobody else may enter;
// anything else is refused, and said once in the system log. Any thread.
#pragma once

#include <string>

namespace vxo {

// True with the folder's path; false when it is not a private folder of ours.
bool RuntimeDirectory(std::string* path);

}  // namespace vxo
