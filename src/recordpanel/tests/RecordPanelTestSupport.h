// What the Record Panel's tests share: track files written through the
// stream with a known signal, whole files as bytes, and the outside
// programs (sndfile-info, soxi, exiftool, python3) that read them back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recordpanel/KDXAudioFileStream.h"

namespace vxo::test {

// The FSSpec of a file (existing or to be made) by its path.
FSSpec SpecOf(const std::string& path);

// A test signal: frames x channels floats that 16- or 24-bit samples hold
// exactly (seeded, so that two calls agree).
std::vector<float> Signal(long frames, long channels, long bytesPerSample, unsigned seed = 1);
// The floats as the format's sample bytes.
std::string SampleBytes(const std::vector<float>& samples, long bytesPerSample, bool littleEndian);
bool LittleEndianFormat(long format);

// Writes a track file through the stream: setup runs before Initialize,
// then the signal is written in one call; the stream is destroyed (and
// finalized) before the return. The path the stream took, or "".
std::string WriteTrack(const std::string& path, long format, long bytesPerSample, long channels, float rate,
                       const std::vector<float>& samples,
                       const std::function<void(KDXAudioFileStream&)>& setup = {});

// Runs a shell command line (the arguments quoted by the caller) and
// gives its standard output; status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);
// A shell-quoted argument.
std::string Quote(const std::string& s);
// The value of "KEY : VALUE" or "KEY: VALUE" lines of a program's output; "" when absent.
std::string FieldOf(const std::string& text, const std::string& key);

std::string Bytes(const std::string& path);
UInt32 LE32At(const std::string& b, size_t at);
UInt32 BE32At(const std::string& b, size_t at);
UInt64 BE64At(const std::string& b, size_t at);

}  // namespace vxo::test
