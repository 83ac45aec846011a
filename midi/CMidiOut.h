#pragma once

#include "midi/IMidiPort.h"
#include "midi/IMidiSystem.h"
#include "midi/ISoundFontPlayer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Texts of the output's failure statuses, indexed by `CMidiOut::GetStatus()`.
extern const std::array<const char*, 3> kMidiErrorMessages;
/// The same, short enough for the status bar of the fixed-size window.
extern const std::array<const char*, 3> kMidiErrorShortMessages;

/// The MIDI output device: lists the outputs, opens the chosen one and turns every musical
/// request into immediate short messages. Channels are 1 to 16; the status byte carries channel
/// - 1.
class CMidiOut {
public:
    enum Status : int { kStatusOk = 0, kStatusNoDevice = 1, kStatusOpenFailed = 2 };

    /// Lists the outputs of `system` once; nothing is opened.
    explicit CMidiOut(IMidiSystem& system);
    ~CMidiOut();
    CMidiOut(const CMidiOut&) = delete;
    CMidiOut& operator=(const CMidiOut&) = delete;

    int GetDeviceCount() const { return m_nDevices; }
    /// Entry 0 is "MIDI Mapper" (the built-in synthesizer), entry k the name of port k - 1; the
    /// open device's while it is away ends in "（不在）".
    std::string GetDeviceName(int i) const;

    /// 0 opens the built-in synthesizer, k >= 1 port k - 1.
    bool Open(int number);
    /// Resets and closes the open device.
    void Close();
    bool IsOpen() const { return m_hMidiOut != nullptr; }
    /// The number of the open device, -1 while none is open.
    int GetOpenNumber() const { return m_hMidiOut != nullptr ? m_nOpenNumber : -1; }
    /// The SoundFont and audio output that the built-in synthesizer opens with.
    void SetSynthChoice(const std::string& soundFont, const std::string& audioDriver) {
        m_system.SetSynthChoice(soundFont, audioDriver);
    }
    /// The built-in synthesizer's SoundFonts while it is open; nullptr otherwise.
    ISoundFontPlayer* SoundFontPlayer();
    /// The SoundFont the built-in synthesizer plays, empty while it is not open.
    std::string GetSoundFont();
    /// Whether the open device still opens elsewhere; what is sent meanwhile waits for it. Once
    /// its opening has failed the device is closed with kStatusOpenFailed.
    bool IsOpening();
    /// Whether the open device's server or target is gone for now; what is sent meanwhile is
    /// dropped, and the device comes back by itself.
    bool IsAway();
    /// How many times the open device has come back; each return wants the start-up state.
    int GetReturnCount();
    /// Counts the devices opened, so that a watcher tells one opening from the next.
    int GetOpenings() const { return m_nOpenings; }
    /// While away, the short text that tells what has gone.
    std::string AwayNotice();
    /// Once back, the short text that tells the return.
    std::string ReturnNotice();
    /// Status of the last failure and its text (empty while nothing failed).
    int GetStatus() const { return m_nStatus; }
    const char* GetStatusText() const { return kMidiErrorMessages[m_nStatus]; }
    const char* GetStatusShortText() const { return kMidiErrorShortMessages[m_nStatus]; }

    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note);
    void SendProgram(int channel, int program, int bankMsb, int bankLsb);
    void SendVolume(int channel, int value);
    void SendPitchBend(int channel, int value);
    void SendReverb(int channel, int value);
    void SendChorus(int channel, int value);
    void SendPan(int channel, int value);
    /// The sustain pedal (controller 64): 127 down, 0 up.
    void SendSustain(int channel, int value);
    void ChannelSoundOff(int channel);
    /// All sound off on every channel; what was handed over ahead is withdrawn first.
    void AllSoundOff();
    /// Channels 1 to 16 in turn: the pedal up, all notes off and all sound off, since all sound
    /// off alone leaves a pedal down on many devices. What was handed over ahead is withdrawn
    /// first.
    void Panic();
    void SendShortMsg(uint32_t word);
    /// How long before its time a message may be handed to `SendShortMsgAt`, in nanoseconds of
    /// the steady clock; 0 without a device or where every message leaves at once.
    int64_t LookAhead() const;
    /// Hands a message over to leave at `due`, nanoseconds of std::chrono::steady_clock.
    void SendShortMsgAt(uint32_t word, int64_t due);
    /// Drops what was handed over ahead and is not yet due; its releases leave at once.
    void WithdrawPending();

private:
    void EnumerateDevices();
    void Send(int status, int data1, int data2);
    void SendController(int channel, int controller, int value);

    IMidiSystem& m_system;
    std::unique_ptr<IMidiPort> m_hMidiOut;
    int m_nDevices = 0;
    std::vector<std::string> m_pNames;
    int m_nStatus = kStatusOk;
    int m_nOpenNumber = -1;
    int m_nOpenings = 0;
};
