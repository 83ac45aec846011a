#pragma once

#include "settings/SaveResult.h"

#include <string>
#include <string_view>

/// Saves a file so that what was there is replaced whole or not at all, and never touches what
/// the user protected. The bytes go to a new file beside the target, which takes the old one's
/// permission bits, owner and group and is renamed over it only when everything is on the disk:
/// a failure leaves the old file as it was.
///
/// A symbolic link is written through to the file it names and stays a link. An existing file
/// whose mode has no write bit, or that the system refuses to open for writing, is not written,
/// for root as for anyone: a read-only mode is the user's wish. Where the folder takes no new
/// file, or the old owner cannot be kept, but the file itself is writable, the file is rewritten
/// in place; only then can a failure cost its old contents, and its reason says so.
class CAtomicFile {
public:
    static SaveResult Write(const std::string& path, std::string_view bytes);
};
