// What the fuzz targets over one mixer object's record share: the object
// is read alone from an archive of either form, after the environment and
// one host when the archive carries DSP layout data (as the box snapshot
// does). A read that throws leaves what it made in the pointers, which are
// then the caller's to delete.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOSystemModel.h"

// True when the whole record read.
template <class T>
bool ReadAloneFromArchive(VXOSystemModel* model, const uint8_t* data, size_t size, const char* key, T*& read,
                          VXOPlugInProcessingHost*& layoutHost) {
  std::vector<uint8_t> bytes(data, data + size);
  QVMemoryStream stream(bytes.data(), long(bytes.size()));
  try {
    QVArchiver reader(false, &stream, true, nullptr);
    if (QueryArchiveIncluesDSPLayoutData(&reader)) {
      reader.ArchiveExternalReference("env", model->QueryPlugInEnvironment());
      reader.ArchiveObject("host", layoutHost, true);
    }
    reader.ArchiveObject(key, read, true);
    return true;
  } catch (const QVArchiver::exception&) {
  } catch (const notEnoughBytes&) {
  }
  return false;
}
