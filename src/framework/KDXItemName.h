// Names of files and folders made from text that comes from a user or a
// file: a preset's name, a category's, a plug-in's. Such a name must name
// one item directly inside the folder the caller chose, never one
// elsewhere ("/", "..") or a hidden one (a leading '.'), and fit the File
// Manager's 63 bytes. These functions check a name, derive the nearest
// safe one, and find one the folder does not use yet. The text the user
// typed is kept where the caller keeps it (in the file, in a list); only
// the item on disk takes the derived name. Main thread (the catalog calls).
#pragma once

#include <string>

#include "platform/carbon/Files.h"

// The most bytes an item's name holds (an FSSpec's name).
constexpr size_t kKDXMaxItemNameBytes = sizeof(FSSpec::name) - 1;

// Whether text is one item name as it stands: not empty, not "." or "..",
// no '/' and no NUL byte, no leading '.', at most kKDXMaxItemNameBytes.
bool KDXIsSafeItemName(const std::string& text);

// The nearest safe name: every '/' and NUL becomes '_', so does a leading
// '.'; "", "." and ".." become "Untitled"; a longer name is cut to
// maxBytes (at most kKDXMaxItemNameBytes) at a UTF-8 character boundary.
// A safe name comes back unchanged when it fits maxBytes.
std::string KDXSafeItemName(const std::string& text, size_t maxBytes = kKDXMaxItemNameBytes);

// The first of the safe form of wanted, then that form followed by " 0",
// " 1", ... (cut so that the number fits) that names no item in the folder
// (vRefNum, dirID); mine, when not empty, is an item the caller may take
// over (its own file). noErr with the name in out; dirNFErr for a folder
// that does not exist; dupFNErr when 10000 numbers are all taken.
OSErr KDXUnusedItemName(SInt16 vRefNum, SInt32 dirID, const std::string& wanted, std::string& out,
                        const std::string& mine = std::string());
