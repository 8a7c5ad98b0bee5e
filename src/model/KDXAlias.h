// KDXAlias: one file alias record, owned, as the console document keeps
// its last file under 'FILE'/'LAST' and the Open Recent list its items
// under 'rItm'. A record is the file's absolute path bytes (the
// framework's alias records, KDXFileChoosers.h): it resolves while a file
// (not a folder) exists at that path; a file that was moved or renamed is
// not followed. Two aliases name one file when they reach the same device
// and inode. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/carbon/Files.h"

class KDXAlias {
 public:
  // Takes the record's bytes (any bytes: a malformed record never resolves).
  explicit KDXAlias(std::string record) : fRecord(std::move(record)) {}
  KDXAlias(const void* bytes, size_t length);
  // A new record of an existing file; empty (never resolving) when the
  // file cannot be referenced.
  explicit KDXAlias(const FSSpec& file);

  // Resolves without asking anyone: true with the file's FSSpec.
  // False for an empty or malformed record, a path past the platform's
  // length (never cut short), a folder, or a file that is gone.
  bool QueryRef(FSSpec& file) const;
  // The same as a file reference.
  bool QueryFSRef(FSRef& ref) const;
  // Both resolve to the same file.
  bool QueryIsSameFile(const KDXAlias& other) const;
  // The record's last path component: the target's name for menus.
  std::string QueryDisplayName() const;

  const void* QueryAliasDataPtr() const { return fRecord.data(); }
  size_t QueryAliasDataLen() const { return fRecord.size(); }
  const std::string& QueryAlias() const { return fRecord; }

 private:
  std::string fRecord;
};
