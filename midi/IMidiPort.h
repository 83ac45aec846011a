#pragma once

#include <cstdint>
#include <string>

class ISoundFontPlayer;

/// How late the thread that hands messages over ahead (the user interface's) may wake on a
/// machine whose every core is busy: up to 19 ms in bench/. A port's look-ahead leaves it this
/// much beyond what the port itself needs.
inline constexpr int64_t kSenderLateWakeNs = 20'000'000;

/// An open MIDI output. Every message is handed on at once, without buffering, unless the port
/// can take a message ahead with the time it is due.
class IMidiPort {
public:
    enum class State { kOpen, kOpening, kFailed, kAway };

    virtual ~IMidiPort() = default;
    /// A short message: status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
    virtual void SendShortMsg(uint32_t word) = 0;
    /// Silences everything that sounds: all notes off and all sound off on every channel.
    virtual void Reset() = 0;

    /// How long before its time a message may be handed to `SendShortMsgAt`, in nanoseconds;
    /// 0 for a port that only sends at once.
    virtual int64_t LookAhead() const { return 0; }
    /// Hands a message over to leave at `due`, nanoseconds of std::chrono::steady_clock; one
    /// that is already due leaves at once. Messages leave in the order of their times, and of
    /// their handing over for equal times.
    virtual void SendShortMsgAt(uint32_t word, int64_t /*due*/) { SendShortMsg(word); }
    /// Drops what was handed over ahead and is not yet due, but sends its releases (note-offs
    /// and a lifted pedal) at once, so that nothing is left sounding.
    virtual void WithdrawPending() {}

    /// kOpening for a port handed over while it still opens elsewhere, kFailed once its opening
    /// has failed (what was sent to it is dropped); kAway while the server under the port, or
    /// the program it plays into, is gone: what is sent meanwhile is dropped, and the port opens
    /// again by itself once it is back. kOpen otherwise.
    virtual State GetState() { return State::kOpen; }
    /// How many times the port has come back after being away. Each return is a fresh device
    /// that wants the start-up state and every channel's state sent again.
    virtual int GetReturnCount() { return 0; }
    /// While away, what the status bar tells of it: what has gone, and that the port waits.
    virtual std::string AwayNotice() { return "音声出力が停止しました。再開を待っています…"; }
    /// Once back, what the status bar tells of the last return.
    virtual std::string ReturnNotice() { return "音声出力が再開しました。"; }
    /// The port's SoundFonts, for the built-in synthesizer once it is open; nullptr otherwise.
    virtual ISoundFontPlayer* SoundFontPlayer() { return nullptr; }
};
