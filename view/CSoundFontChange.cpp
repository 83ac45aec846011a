/*
 * Runs one SoundFont loading at a time: Start hands the chosen path to the player, and repeated
 * calls of Poll turn the player's state into a report until the loading ends. A choice made during
 * a loading stays in the setting, and Poll starts it when the current loading is over. IsLoading
 * can therefore still be true after a report of success or failure.
 */
#include "view/CSoundFontChange.h"

#include "midi/CMidiOut.h"
#include "settings/CSettings.h"

#include <filesystem>

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

CSoundFontChange::CSoundFontChange(CSettings& settings, CMidiOut& midiOut)
    : m_settings(settings), m_midiOut(midiOut) {}

bool CSoundFontChange::Start(const std::string& previousSetting) {
    ISoundFontPlayer* player = m_midiOut.SoundFontPlayer();
    if (player == nullptr || m_bLoading || m_settings.SoundFont.empty() ||
        m_settings.SoundFont == player->GetSoundFont()) {
        return false;
    }
    // The fallback and the flag are set only once the player has accepted, so a refusal here
    // leaves both as they were.
    if (!player->StartLoading(m_settings.SoundFont)) {
        return false;
    }
    m_strPrevious = previousSetting;
    m_bLoading = true;
    if (m_onStart) {
        m_onStart();
    }
    return true;
}

CSoundFontChange::Report CSoundFontChange::Poll() {
    ISoundFontPlayer* player = m_midiOut.SoundFontPlayer();
    if (!m_bLoading || player == nullptr) {
        m_bLoading = false;
        return {};
    }
    const ISoundFontPlayer::Loading loading = player->PollLoading();
    const std::string name = FileName(loading.path);
    switch (loading.state) {
    case ISoundFontPlayer::Loading::State::kLoading:
        return {Report::Kind::kLoading, "音色「" + name + "」を読み込んでいます... " +
                                            std::to_string(loading.percent) + "%"};
    case ISoundFontPlayer::Loading::State::kLoaded:
        // Cleared before Start is called below, which returns at once while the flag is set.
        m_bLoading = false;
        for (int index = 0; index < 16; ++index) {
            const ChannelParams& channel = m_settings.channels[static_cast<std::size_t>(index)];
            m_midiOut.SendProgram(index + 1, channel.program, channel.bankMsb, channel.bankLsb);
        }
        // Another one chosen while this one loaded follows it.
        if (!m_settings.SoundFont.empty() && m_settings.SoundFont != loading.path) {
            // The font just loaded becomes the fallback: if B loaded over A while C was chosen, a
            // failure of C goes back to B.
            Start(loading.path);
        }
        return {Report::Kind::kLoaded, "音色: " + name};
    case ISoundFontPlayer::Loading::State::kFailed:
        m_bLoading = false;
        // Another one chosen while this one loaded is tried in its turn; the one in use stays
        // the one to go back to.
        if (m_settings.SoundFont != loading.path) {
            // Here B failed and A still sounds, so C starts with A as its fallback.
            Start(std::string(m_strPrevious));
        } else {
            m_settings.SoundFont = m_strPrevious;
        }
        // An empty setting is the system's General MIDI SoundFont.
        return {Report::Kind::kFailed,
                "音色「" + name + "」を使えません: " + loading.reason +
                    (m_strPrevious.empty()
                         ? std::string(" 既定の音色のままです。")
                         : " 音色「" + FileName(m_strPrevious) + "」のままです。")};
    case ISoundFontPlayer::Loading::State::kIdle:
        break;
    }
    m_bLoading = false;
    return {};
}
