/*
 * Makes the track files the tests examine and takes apart what comes back. Signal gives repeatable
 * floats, SampleBytes turns them into the file's byte order, and WriteTrack passes those bytes to
 * a KDXAudioFileStream and destroys it before returning. The checks then either load the file with
 * Bytes and pick out numbers, or run a program with RunCommand and search its text with FieldOf.
 */
#include "RecordPanelTestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <random>

#include "platform/core/ByteOrder.h"
#include "platform/coreaudio/PCMConverters.h"
#include "tests/support/VXOTestSupport.h"

namespace vxo::test {

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}

std::vector<float> Signal(long frames, long channels, long bytesPerSample, unsigned seed) {
  std::mt19937 random(seed);
  const long full = bytesPerSample == 2 ? 32768 : 8388608;
  // Whole sample values over a power of two are exact in a float: 16384 / 32768 gives 0.5, and the
  // range runs from -1.0 to just under 1.0.
  std::uniform_int_distribution<long> value(-full, full - 1);
  std::vector<float> out(size_t(frames * channels));
  for (float& f : out) f = float(value(random)) / float(full);
  return out;
}

bool LittleEndianFormat(long format) {
  return format == kKDXAudioFileWAV || format == kKDXAudioFileBWF || format == kKDXAudioFileCAFLittleEndian;
}

std::string SampleBytes(const std::vector<float>& samples, long bytesPerSample, bool littleEndian) {
  std::string out(samples.size() * size_t(bytesPerSample), '\0');
  const bool native = littleEndian == kPCMNativeIsLittleEndian;
  // bytesPerSample must be 2 or 3, since anything but 2 takes a 24-bit converter.
  Float32ToPCMProc convert = bytesPerSample == 2 ? (native ? Float32ToNativeInt16 : Float32ToSwapInt16)
                                                 : (native ? Float32ToNativeInt24 : Float32ToSwapInt24);
  convert(samples.data(), out.data(), unsigned(samples.size()));
  return out;
}

std::string WriteTrack(const std::string& path, long format, long bytesPerSample, long channels, float rate,
                       const std::vector<float>& samples, const std::function<void(KDXAudioFileStream&)>& setup) {
  FSSpec spec = SpecOf(path);
  auto* stream = new KDXAudioFileStream(spec, rate, true, format, bytesPerSample, channels);
  if (setup) setup(*stream);
  std::string taken;
  if (stream->Initialize() == 0) {
    const std::string bytes = SampleBytes(samples, bytesPerSample, LittleEndianFormat(format));
    // The path is asked for while the stream still exists; if either call fails it stays empty.
    if (stream->WriteDataToFile(bytes.data(), bytes.size()) == 0) taken = stream->QueryPath();
  }
  delete stream;
  return taken;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int s = pclose(p);
  // A program ended by a signal has no exit status and gives -1, as a failed popen does.
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string FieldOf(const std::string& text, const std::string& key) {
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    // The key must begin its line: "Rate" is passed over in "Sample Rate : 48000", while "Sample
    // Rate" gives "48000".
    const bool lineStart = before == 0 || text[before - 1] == '\n';
    size_t p = at + key.size();
    while (p < text.size() && text[p] == ' ') ++p;
    if (lineStart && p < text.size() && text[p] == ':') {
      ++p;
      while (p < text.size() && text[p] == ' ') ++p;
      const size_t end = text.find('\n', p);
      return text.substr(p, end == std::string::npos ? std::string::npos : end - p);
    }
    at += key.size();
  }
  return "";
}

std::string Bytes(const std::string& path) { return ReadFile(path); }
// A read past the end gives 0, the same as a stored zero.
UInt32 LE32At(const std::string& b, size_t at) { return b.size() >= at + 4 ? vxo::LoadLE32(b.data() + at) : 0; }
UInt32 BE32At(const std::string& b, size_t at) { return b.size() >= at + 4 ? vxo::LoadBE32(b.data() + at) : 0; }
UInt64 BE64At(const std::string& b, size_t at) { return b.size() >= at + 8 ? vxo::LoadBE64(b.data() + at) : 0; }

}  // namespace vxo::test
