#include "settings/CSettings.h"

#include <filesystem>

CSettings::CSettings() : CSettings(std::filesystem::current_path().string()) {}

CSettings::CSettings(const std::string& directory) : iniPath(directory + "/" + kFileName) {
    Load();
}

void CSettings::Load() {}

SaveResult CSettings::Save() const {
    return SaveResult::Failure("not written yet");
}
