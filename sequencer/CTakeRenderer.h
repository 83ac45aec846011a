#pragma once

#include "sequencer/CEventList.h"
#include "sequencer/CRecordSettings.h"
#include "settings/SaveResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Writes a take as a sound file, WAV or FLAC by the name's extension, at 48 kHz: rendered
/// faster than real time by a synthesizer of its own, so that nothing of the live sound
/// changes, and saved whole or not at all.
class CTakeRenderer {
public:
    static constexpr int kSampleRate = 48000;
    /// FluidSynth's block: messages start at the block that holds their time.
    static constexpr int kBlockFrames = 64;
    /// The longest ring after the take's last entry.
    static constexpr int kMaxTailFrames = 5 * kSampleRate;
    /// A longer take would need more memory than a desktop lends to one file.
    static constexpr int64_t kMaxTakeFrames = int64_t{60} * 60 * kSampleRate;

    /// The first `count` entries of `events` at the times the sequencer plays them with
    /// `record`'s tempo.
    CTakeRenderer(const CEventList& events, uint32_t count, const CRecordSettings& record);

    /// Renders the take with `soundFont` (empty: the system's General MIDI SoundFont, as the
    /// built-in synthesizer finds it) at `bits` (16 or 24) and writes it to `path`. Runs on the
    /// calling thread; `progress` hears the frames done and the most there can be from time to
    /// time, and a set `cancel` ends it without a file.
    SaveResult Write(const std::string& path, int bits, const std::string& soundFont,
                     const std::atomic<bool>& cancel,
                     const std::function<void(int64_t done, int64_t total)>& progress) const;

    /// The frame of the last entry; 0 without entries.
    int64_t LastFrame() const { return m_messages.empty() ? 0 : m_messages.back().frame; }

    /// The reason of a write ended by its cancel flag.
    static constexpr const char* kCancelled = "中止しました。";

private:
    /// One message of the take at its frame from the take's start.
    struct TimedMessage {
        int64_t frame = 0;
        uint32_t word = 0;
    };

    std::vector<TimedMessage> m_messages;
};
