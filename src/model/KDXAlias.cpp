/*
 * Turns a file into path bytes and back: construction fills fRecord or leaves it empty, and the
 * lookups that need the disk go through QueryFSRef, which resolves anew at each call, so answers
 * can change as files come and go.
 */
#include "model/KDXAlias.h"

#include "framework/KDXFileChoosers.h"

KDXAlias::KDXAlias(const void* bytes, size_t length)
    : fRecord(bytes != nullptr ? std::string(static_cast<const char*>(bytes), length) : std::string()) {}

KDXAlias::KDXAlias(const FSSpec& file) {
  FSRef ref;
  if (FSpMakeFSRef(&file, &ref) != noErr || !KDXMakeAliasRecord(ref, fRecord)) fRecord.clear();
}

bool KDXAlias::QueryFSRef(FSRef& ref) const {
  if (fRecord.empty() || !KDXResolveAliasRecord(fRecord.data(), fRecord.size(), &ref)) return false;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return false;
  return (info.nodeFlags & kFSNodeIsDirectoryMask) == 0;
}

bool KDXAlias::QueryRef(FSSpec& file) const {
  FSRef ref;
  if (!QueryFSRef(ref)) return false;
  // A name too long for an FSSpec is an error, not a shorter name.
  FSSpec spec{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr) return false;
  // Assigned only after each step has succeeded, so a failure leaves the caller's FSSpec
  // untouched.
  file = spec;
  return true;
}

bool KDXAlias::QueryIsSameFile(const KDXAlias& other) const {
  FSRef a, b;
  return QueryFSRef(a) && other.QueryFSRef(b) && FSCompareFSRefs(&a, &b) == noErr;
}

std::string KDXAlias::QueryDisplayName() const {
  // "/a/b.txt" gives "b.txt"; a record without a slash is returned whole.
  const size_t slash = fRecord.rfind('/');
  return slash == std::string::npos ? fRecord : fRecord.substr(slash + 1);
}
