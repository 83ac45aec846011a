#pragma once

#include "settings/SaveResult.h"

#include <string>
#include <string_view>

/// Replaces a file in one step: the bytes go to a temporary file in the same folder, which is
/// renamed over the target only when everything was written. A failure never leaves a damaged
/// or half-written target behind.
class CAtomicFile {
public:
    static SaveResult Write(const std::string& path, std::string_view bytes);
};
