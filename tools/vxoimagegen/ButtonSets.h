// The image sets of the glossy, action and logo buttons and of the rendered
// knobs, written into the bundle's resources folder; true when every file
// was written (or was already as it should be).
#pragma once

#include <filesystem>

bool WriteButtonSets(const std::filesystem::path& bundle);
