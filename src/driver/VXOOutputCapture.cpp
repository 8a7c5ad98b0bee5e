/*
 * Copies played samples to two places under one mutex: a memory store for channels below the keep
 * limit, and appended files when the environment names a folder. Both are keyed by device UID and
 * channel. Read and Range look at the memory store alone, so a channel that only went to a file
 * reads as silence and an empty range.
 */
#include "driver/VXOOutputCapture.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct Kept {
  UInt64 first = 0;
  std::vector<float> samples;
};

struct CaptureState {
  std::mutex mutex;
  UInt32 keep = 0;
  std::map<std::pair<std::string, UInt32>, Kept> kept;
  bool sinkLooked = false;
  std::string sinkFolder;
  std::map<std::pair<std::string, UInt32>, FILE*> files;
};

CaptureState& C() {
  static auto* capture = new CaptureState;  // I/O threads may still play at exit
  return *capture;
}

// A UID names a file inside the folder and nothing else.
std::string FileName(const std::string& uid, UInt32 channel) {
  std::string name;
  for (char c : uid) name += (c == '/' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name + "-" + std::to_string(channel + 1) + ".f32";
}

// Holds one unbroken run per channel from the first frame stored: gaps become zeros and an overlap
// takes the newer samples. Four frames at 100, then two at 106, give 8 samples with indexes 4 and
// 5 zero.
void Store(Kept& k, UInt64 frame, const float* samples, UInt32 frames) {
  if (k.samples.empty()) k.first = frame;
  if (frame < k.first) return;  // an earlier time line: kept as it was played first
  const UInt64 at = frame - k.first;
  if (k.samples.size() < at + frames) k.samples.resize(at + frames, 0.0f);
  std::copy(samples, samples + frames, k.samples.begin() + long(at));
}

}  // namespace

void VXOOutputCapture::Capture(const char* uid, UInt32 channel, UInt64 frame, const float* samples, UInt32 frames) {
  if (uid == nullptr || samples == nullptr || frames == 0) return;
  CaptureState& c = C();
  std::lock_guard lock(c.mutex);
  // The environment is looked up once, with the first accepted buffer; setting the variable later
  // has no effect.
  if (!c.sinkLooked) {
    c.sinkLooked = true;
    if (const char* folder = std::getenv("VXO_SIM_CAPTURE")) c.sinkFolder = folder;
  }
  const auto key = std::make_pair(std::string(uid), channel);
  if (channel < c.keep) Store(c.kept[key], frame, samples, frames);
  if (c.sinkFolder.empty()) return;
  // A reference into the map, so a handle opened here serves later calls. A failed open leaves it
  // null and is tried again with the next buffer.
  FILE*& file = c.files[key];
  if (file == nullptr) {
    file = std::fopen((c.sinkFolder + "/" + FileName(key.first, channel)).c_str(), "ab");
    if (file == nullptr) return;
  }
  std::fwrite(samples, sizeof(float), frames, file);
  std::fflush(file);
}

void VXOOutputCapture::Keep(UInt32 channels) {
  CaptureState& c = C();
  std::lock_guard lock(c.mutex);
  c.keep = channels;
  if (channels == 0) c.kept.clear();
}

std::vector<float> VXOOutputCapture::Read(const std::string& uid, UInt32 channel, UInt64 first, size_t count) {
  CaptureState& c = C();
  std::lock_guard lock(c.mutex);
  std::vector<float> out(count, 0.0f);
  auto it = c.kept.find({uid, channel});
  if (it == c.kept.end()) return out;
  const Kept& k = it->second;
  for (size_t i = 0; i < count; i++) {
    const UInt64 f = first + i;
    // The first test keeps the unsigned subtraction from wrapping for frames before the run.
    if (f >= k.first && f - k.first < k.samples.size()) out[i] = k.samples[f - k.first];
  }
  return out;
}

void VXOOutputCapture::Range(const std::string& uid, UInt32 channel, UInt64* first, UInt64* end) {
  CaptureState& c = C();
  std::lock_guard lock(c.mutex);
  *first = *end = 0;
  auto it = c.kept.find({uid, channel});
  if (it == c.kept.end() || it->second.samples.empty()) return;
  *first = it->second.first;
  *end = it->second.first + it->second.samples.size();
}
