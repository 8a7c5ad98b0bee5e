// The per-user folder the console writes its developer documentation and
// diagnostic dumps into: $XDG_RUNTIME_DIR/dsp_doc, or /tmp/dsp_doc-UID
// without an absolute runtime folder. Folders are made with mode 0700 and
// must be real folders of the user's own: a link, another kind of file or
// a folder of another user is refused and logged ("WHAT not written: PATH
// WHY"), so that nothing planted in a shared folder redirects a write.
// Files are opened without following links, mode 0600. Main thread.
#pragma once

#include <cstdio>
#include <string>

// The folder the environment names now.
std::string KDXUserFolderPath();

// The checked folder as an open descriptor (made when missing, its mode set
// to 0700), or -1 when refused; what names the writer in the log line.
int KDXOpenUserFolder(const std::string& folder, const char* what);
// A checked subfolder of an open folder, made when missing.
bool KDXCheckUserSubfolder(int parent, const char* name, const std::string& shown, const char* what);
// A file of an open folder, made when missing with mode 0600, truncated
// unless appending; -1 when refused (logged).
int KDXOpenUserFileAt(int folder, const char* name, bool append, const std::string& shown, const char* what);
// The file NAME of the per-user folder as a stdio stream ("w" or "a"), or
// null when refused.
FILE* KDXOpenUserFile(const char* name, bool append, const char* what);
