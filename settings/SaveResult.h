#pragma once

#include <string>

/// Outcome of writing a file: success, or the reason it failed in words the ui can show.
struct SaveResult {
    bool ok = true;
    std::string reason;
    /// On success, what the user should still know of how it was written; empty when nothing.
    std::string notice;

    static SaveResult Success() { return {}; }
    static SaveResult Failure(std::string why) { return {false, std::move(why), {}}; }
    explicit operator bool() const { return ok; }
};
