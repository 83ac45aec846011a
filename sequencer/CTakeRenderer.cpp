#include "sequencer/CTakeRenderer.h"

#include "midi/CFluidSynthPort.h"
#include "sequencer/CTickLine.h"
#include "settings/CAtomicFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// Below -100 dB, beneath the last bit of a 24-bit file.
constexpr float kInaudiblePeak = 1e-5f;
// The ring has died away once this much has stayed below hearing.
constexpr int kSilentTailFrames = CTakeRenderer::kSampleRate / 10;
// Progress is told every tenth of a second of the take.
constexpr int kProgressFrames = CTakeRenderer::kSampleRate / 10;
constexpr int kChannels = 2;
// Room for the chunks that libsndfile writes before a WAV file's samples.
constexpr int64_t kWavHeaderBytes = 4096;

// The file grows in memory, so that the safe save can write it whole beside the target and
// rename it; libsndfile seeks back to finish the header.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
    bool full = false;
};

sf_count_t MemoryLength(void* data) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* data) {
    auto& file = *static_cast<MemoryFile*>(data);
    const sf_count_t base = whence == SEEK_CUR   ? file.position
                            : whence == SEEK_END ? MemoryLength(data)
                                                 : 0;
    if (offset < -base) {
        return -1;
    }
    file.position = base + offset;
    return file.position;
}

sf_count_t MemoryRead(void* buffer, sf_count_t count, void* data) {
    auto& file = *static_cast<MemoryFile*>(data);
    const sf_count_t available = std::max<sf_count_t>(0, MemoryLength(data) - file.position);
    const sf_count_t read = std::min(count, available);
    std::memcpy(buffer, file.bytes.data() + file.position, static_cast<std::size_t>(read));
    file.position += read;
    return read;
}

sf_count_t MemoryWrite(const void* buffer, sf_count_t count, void* data) {
    auto& file = *static_cast<MemoryFile*>(data);
    const auto end = static_cast<std::size_t>(file.position + count);
    try {
        if (end > file.bytes.size()) {
            file.bytes.resize(end);
        }
    } catch (const std::bad_alloc&) {
        file.full = true;
        return 0;
    }
    std::memcpy(file.bytes.data() + file.position, buffer, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}

sf_count_t MemoryTell(void* data) {
    return static_cast<MemoryFile*>(data)->position;
}

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

enum class Container { kNone, kWav, kFlac };

// The kind of file that `path`'s extension names.
Container ContainerOf(const std::string& path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') {
        return Container::kNone;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    if (extension == "wav") {
        return Container::kWav;
    }
    return extension == "flac" ? Container::kFlac : Container::kNone;
}

} // namespace

CTakeRenderer::CTakeRenderer(const CEventList& events, uint32_t count,
                             const CRecordSettings& record) {
    // The playback's own time line, counted in frames instead of nanoseconds.
    CTickLine line;
    line.Start(0, kSampleRate, record.TicksPerSecond(), record.DoubleRec);
    const uint32_t end = std::min(count, events.Size());
    m_messages.reserve(end);
    uint64_t tick = 0;
    for (uint32_t i = 0; i < end; ++i) {
        const SeqEvent& event = events[i];
        tick += event.time;
        m_messages.push_back(
            {line.DueCounter(tick),
             static_cast<uint32_t>(event.status | event.data1 << 8 | event.data2 << 16)});
    }
}

SaveResult CTakeRenderer::Write(const std::string& path, int bits, const std::string& soundFont,
                                const std::atomic<bool>& cancel,
                                const std::function<void(int64_t, int64_t)>& progress) const {
    const Container container = ContainerOf(path);
    if (container == Container::kNone) {
        return SaveResult::Failure("ファイル名の拡張子は .wav か .flac にしてください。");
    }
    if (bits != 16 && bits != 24) {
        return SaveResult::Failure("ビット数は 16 か 24 にしてください。");
    }
    const int64_t lastFrame = LastFrame();
    if (lastFrame > kMaxTakeFrames) {
        return SaveResult::Failure("録音データが長すぎます。書き出せるのは 60 分までです。");
    }
    std::unique_ptr<CFluidSynthPort> synth = CFluidSynthPort::OpenWithoutAudio(soundFont);
    std::string notice;
    if (synth == nullptr && !soundFont.empty()) {
        // As the live synthesizer does, the default SoundFont stands in for one it cannot use.
        synth = CFluidSynthPort::OpenWithoutAudio({});
        std::string reason = CFluidSynthPort::CheckSoundFontFile(soundFont);
        if (reason.empty()) {
            reason = "FluidSynth が読み込めませんでした。";
        }
        notice = "音色「" + std::filesystem::path(soundFont).filename().string() +
                 "」を使えません: " + reason + " 既定の音色で書き出しました。";
    }
    if (synth == nullptr) {
        return SaveResult::Failure("SoundFont を読み込めませんでした。");
    }

    const int64_t total = lastFrame + kMaxTailFrames;
    MemoryFile memory;
    if (container == Container::kWav) {
        // Its size follows from the frames: the string then grows in place instead of being
        // copied at each doubling, which would need two or three times the file at its peak.
        try {
            memory.bytes.reserve(
                static_cast<std::size_t>(kWavHeaderBytes + total * kChannels * (bits / 8)));
        } catch (const std::bad_alloc&) {
            return SaveResult::Failure("メモリが足りません。");
        }
    }
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = (container == Container::kWav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) |
                  (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
    if (file == nullptr) {
        return SaveResult::Failure(std::string("音声ファイルを作れませんでした (") +
                                   sf_strerror(nullptr) + ")。");
    }
    // A loud chord beyond full scale is clipped instead of wrapping round.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto encoded = [&file](const float* frames, int64_t count) {
        return sf_writef_float(file.get(), frames, count) == count;
    };
    const auto encodeFailure = [&memory](const char* detail) {
        return SaveResult::Failure(memory.full ? std::string("メモリが足りません。")
                                               : std::string("音声データを書き込めませんでした (") +
                                                     detail + ")。");
    };

    std::array<float, 2 * kBlockFrames> block{};
    // Blocks below hearing after the last entry wait here: they are written only if sound
    // follows them, so the file ends where the ring died away.
    std::vector<float> quiet;
    quiet.reserve(2 * (kSilentTailFrames + kBlockFrames));
    std::size_t next = 0;
    int64_t frame = 0;
    int64_t quietFrames = 0;
    int64_t told = 0;
    while (frame < total) {
        if (cancel.load()) {
            return SaveResult::Failure(kCancelled);
        }
        if (memory.full) {
            return SaveResult::Failure("メモリが足りません。");
        }
        while (next < m_messages.size() && m_messages[next].frame < frame + kBlockFrames) {
            synth->SendShortMsg(m_messages[next].word);
            ++next;
        }
        synth->Render(block);
        frame += kBlockFrames;
        float peak = 0.0f;
        for (const float sample : block) {
            peak = std::max(peak, std::fabs(sample));
        }
        if (next == m_messages.size() && frame > lastFrame && peak < kInaudiblePeak) {
            quiet.insert(quiet.end(), block.begin(), block.end());
            quietFrames += kBlockFrames;
            if (quietFrames >= kSilentTailFrames) {
                break;
            }
        } else {
            if (quietFrames > 0) {
                if (!encoded(quiet.data(), quietFrames)) {
                    return encodeFailure(sf_strerror(file.get()));
                }
                quiet.clear();
                quietFrames = 0;
            }
            // The last block stops at the longest tail.
            if (!encoded(block.data(),
                         std::min<int64_t>(kBlockFrames, total - (frame - kBlockFrames)))) {
                return encodeFailure(sf_strerror(file.get()));
            }
        }
        if (progress && frame - told >= kProgressFrames) {
            told = frame;
            progress(frame, total);
        }
    }
    // The take's own time is kept to its last entry, silent or not.
    const int64_t written = frame - quietFrames;
    if (written < lastFrame) {
        if (!encoded(quiet.data(), lastFrame - written)) {
            return encodeFailure(sf_strerror(file.get()));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        return encodeFailure(sf_strerror(file.get()));
    }
    // Closing flushes FLAC's last frames and finishes the header.
    const int closed = sf_close(file.release());
    if (closed != SF_ERR_NO_ERROR || memory.full) {
        return encodeFailure(sf_error_number(closed));
    }
    if (cancel.load()) {
        return SaveResult::Failure(kCancelled);
    }
    if (progress) {
        progress(total, total);
    }
    SaveResult result = CAtomicFile::Write(path, memory.bytes);
    if (result) {
        result.notice = std::move(notice);
    }
    return result;
}
