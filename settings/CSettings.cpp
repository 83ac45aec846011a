/*
 * Loads and saves the settings through one table that ties each section and key to a member of
 * CSettings and a default. Load and Save both walk this table and let std::visit choose the
 * handling by the member's type, so a new setting of a type listed in the variant needs only its
 * member and a row here. Construction fixes the file's path and loads at once; Save reads the file
 * afresh, sets the table's keys in it and writes the result.
 */
#include "settings/CSettings.h"

#include "settings/CProfileFile.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

namespace {

using SettingsField = std::variant<int CSettings::*, int8_t CSettings::*, std::string CSettings::*>;

// `field` is a pointer to member, so the table is constant and holds no values; it is applied to
// an object only inside Load and Save.
struct ProfileKey {
    const char* section;
    const char* key;
    SettingsField field;
    int defaultValue; // a text key defaults to the empty text
};

constexpr const char* kGeneral = "General";
constexpr const char* kRecord = "Record";

// The file's keys in the order they are read and written; a new file gets this layout.
constexpr ProfileKey kProfileKeys[] = {
    {kGeneral, "DispColor", &CSettings::DispColor, 33023},
    {kGeneral, "Device", &CSettings::Device, 0},
    {kGeneral, "LeftKey0", &CSettings::LeftKey0, 7},
    {kGeneral, "LeftKey1", &CSettings::LeftKey1, 18},
    {kGeneral, "Path", &CSettings::Path, 0},
    {kGeneral, "MouseVelocity", &CSettings::MouseVelocity, 0},
    {kGeneral, "ShowPcKeys", &CSettings::ShowPcKeys, 0},
    {kGeneral, "InputDevice", &CSettings::InputDevice, 0},
    {kGeneral, "KeyMap", &CSettings::KeyMap, 0},
    {kGeneral, "NoteNames", &CSettings::NoteNames, 0},
    {kGeneral, "Zoom", &CSettings::Zoom, 100},
    {kGeneral, "SplitMode", &CSettings::SplitMode, 0},
    {kGeneral, "SplitKey", &CSettings::SplitKey, 60},
    {kGeneral, "SplitChannel", &CSettings::SplitChannel, 2},
    {kGeneral, "SoundFont", &CSettings::SoundFont, 0},
    {kGeneral, "AudioDriver", &CSettings::AudioDriver, 0},
    {kRecord, "Temp", &CSettings::Temp, 120},
    {kRecord, "Beat", &CSettings::Beat, 4},
    {kRecord, "DoubleRec", &CSettings::DoubleRec, 0},
    {kRecord, "MetroOff", &CSettings::MetroOff, 0},
    {kRecord, "Velocity", &CSettings::Velocity, 60},
    {kRecord, "Tone", &CSettings::Tone, 31},
    {kRecord, "MetroAttack", &CSettings::MetroAttack, 1},
    {kRecord, "AttackVel", &CSettings::AttackVel, 100},
    {kRecord, "AttackTone", &CSettings::AttackTone, 31},
    {kRecord, "Base", &CSettings::Base, 120},
    {kRecord, "MetroCh", &CSettings::MetroCh, 10},
    {kRecord, "MetroProg", &CSettings::MetroProg, 1},
};

// Merges several lambdas into one callable, so that overload resolution picks the handler for the
// type the variant holds.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

std::string CurrentDirectory() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    // A removed working folder has no name any more; "." still reaches it while it lives.
    return error ? std::string(".") : directory.string();
}

// Counts code points, so a multi-byte UTF-8 character is kept whole or not at all.
std::string FirstCharacters(std::string text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the bytes after a character's first have the form 10xxxxxx, which the mask 0xC0
        // turns into 0x80.
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter) {
            // The cut falls where the character after the last allowed one begins: "aあb" with a
            // count of 2 is cut at byte 4, after the three bytes of "あ".
            if (characters == count) {
                text.resize(i);
                break;
            }
            ++characters;
        }
    }
    return text;
}

} // namespace

CSettings::CSettings() : CSettings(CurrentDirectory()) {}

CSettings::CSettings(const std::string& directory) : iniPath(directory + "/" + kFileName) {
    Load();
}

void CSettings::Load() {
    // A file that exists but cannot be read loads as defaults, just like a missing one. Save tells
    // the two apart and refuses, so those defaults do not replace its contents.
    const CProfileFile profile = CProfileFile::FromFile(iniPath).value_or(CProfileFile{});
    for (const ProfileKey& entry : kProfileKeys) {
        std::visit(
            Overloaded{
                [&](int CSettings::*field) {
                    this->*field = profile.GetInt(entry.section, entry.key, entry.defaultValue);
                },
                [&](int8_t CSettings::*field) {
                    // An 8-bit field keeps the low byte: 200 reads back as -56.
                    this->*field = static_cast<int8_t>(
                        profile.GetInt(entry.section, entry.key, entry.defaultValue));
                },
                [&](std::string CSettings::*field) {
                    // A missing key and an empty value both give the empty text. The limit counts
                    // characters, so the text may take more bytes than that.
                    this->*field = FirstCharacters(
                        profile.GetString(entry.section, entry.key).value_or(""), kMaxPathLength);
                },
            },
            entry.field);
    }
}

SaveResult CSettings::Save() const {
    // Starting from the file as it is now, not from what Load saw, keeps its comments, unknown
    // keys and edits made in the meantime.
    std::optional<CProfileFile> profile = CProfileFile::FromFile(iniPath);
    if (!profile) {
        return SaveResult::Failure("The settings file " + iniPath + " cannot be read.");
    }
    for (const ProfileKey& entry : kProfileKeys) {
        const bool set =
            std::visit(Overloaded{
                           [&](std::string CSettings::*field) {
                               return profile->SetString(entry.section, entry.key, this->*field);
                           },
                           [&](auto numberField) {
                               // Serves both number types. An 8-bit value widens to int and is
                               // written as a decimal number, not as a character: -56 becomes
                               // "-56".
                               profile->SetInt(entry.section, entry.key, this->*numberField);
                               return true;
                           },
                       },
                       entry.field);
        // Returning here drops only the copy in memory; the file on disk is not touched until
        // every key has been set.
        if (!set) {
            return SaveResult::Failure(
                std::string("The value of ") + entry.key +
                " holds a line break or a NUL character, which the settings file cannot keep.");
        }
    }
    return profile->WriteTo(iniPath);
}
