/*
 * Packs musical requests into short messages and passes them to the one port that is open; without
 * a port they are dropped. The port list is read once, at construction, and Open closes the old
 * port before it asks the system for the new one. The musical methods meet in Send, which builds
 * the word for SendShortMsg. A port may still be opening when Open returns true, so IsOpening has
 * to be polled to learn of a later failure.
 */
#include "midi/CMidiOut.h"

#include "midi/MidiNumbers.h"

// The order follows CMidiOut::Status, whose value is the index, so a new status needs an entry in
// both arrays.
const std::array<const char*, 3> kMidiErrorMessages = {
    "",
    "MIDI音源を使用できません。",
    "MIDI音源がすでに使用されているか、その他の理由で使用できません。",
};

const std::array<const char*, 3> kMidiErrorShortMessages = {
    "",
    "MIDI音源を使用できません。",
    "MIDI音源を開けません。",
};

namespace {

using namespace MidiNumbers;

// Values below the ranges can only come from a hand-edited settings file; they are dropped like
// those above, rather than turned into a message for another channel.
bool IsChannel(int channel) {
    return channel >= 1 && channel <= 16;
}

} // namespace

CMidiOut::CMidiOut(IMidiSystem& system) : m_system(system) {
    m_nDevices = m_system.GetPortCount();
    if (m_nDevices == 0) {
        // The status tells of the missing ports at once, yet entry 0 is still listed and Open(0)
        // still tries the built-in synthesizer.
        m_nStatus = kStatusNoDevice;
        m_pNames = {"MIDI Mapper"};
    } else {
        EnumerateDevices();
    }
}

CMidiOut::~CMidiOut() {
    if (m_hMidiOut) {
        m_hMidiOut->WithdrawPending();
        m_hMidiOut->Reset();
        m_hMidiOut.reset();
    }
}

void CMidiOut::EnumerateDevices() {
    m_pNames.assign(static_cast<std::size_t>(m_nDevices) + 1, std::string());
    for (int i = 0; i < m_nDevices; ++i) {
        m_pNames[static_cast<std::size_t>(i) + 1] = m_system.GetPortName(i);
    }
    m_pNames[0] = "MIDI Mapper";
}

std::string CMidiOut::GetDeviceName(int i) const {
    // Negative numbers must stop here: GetOpenNumber is -1 while nothing is open, and a match with
    // it below would dereference an empty m_hMidiOut.
    if (i < 0 || i > m_nDevices) {
        return {};
    }
    std::string name = m_pNames[static_cast<std::size_t>(i)];
    // The chosen port keeps its place, and its number, while its program or its server is gone.
    if (i == GetOpenNumber() && m_hMidiOut->GetState() == IMidiPort::State::kAway) {
        name += "（不在）";
    }
    return name;
}

bool CMidiOut::Open(int number) {
    // A number past the list is refused before Close, so the device now open stays open; a failure
    // further down leaves none open.
    if (number > m_nDevices) {
        m_nStatus = kStatusNoDevice;
        return false;
    }
    Close();
    // -1 is the built-in synthesizer; anything below names no device at all.
    if (number >= 0) {
        // Device 1 is the system's port 0, and device 0 becomes -1.
        m_hMidiOut = m_system.Open(number - 1);
    }
    if (!m_hMidiOut) {
        m_nStatus = kStatusOpenFailed;
        return false;
    }
    m_nOpenNumber = number;
    ++m_nOpenings;
    return true;
}

ISoundFontPlayer* CMidiOut::SoundFontPlayer() {
    return m_hMidiOut ? m_hMidiOut->SoundFontPlayer() : nullptr;
}

std::string CMidiOut::GetSoundFont() {
    ISoundFontPlayer* player = SoundFontPlayer();
    return player != nullptr ? player->GetSoundFont() : std::string();
}

// Polling this is what completes a late failure: on kFailed the port is destroyed and the status
// set. Until then IsOpen stays true for a port whose opening has failed.
bool CMidiOut::IsOpening() {
    if (!m_hMidiOut) {
        return false;
    }
    switch (m_hMidiOut->GetState()) {
    case IMidiPort::State::kOpening:
        return true;
    case IMidiPort::State::kFailed:
        m_hMidiOut.reset();
        m_nStatus = kStatusOpenFailed;
        return false;
    case IMidiPort::State::kOpen:
    case IMidiPort::State::kAway:
        break;
    }
    return false;
}

bool CMidiOut::IsAway() {
    return m_hMidiOut && m_hMidiOut->GetState() == IMidiPort::State::kAway;
}

int CMidiOut::GetReturnCount() {
    return m_hMidiOut ? m_hMidiOut->GetReturnCount() : 0;
}

std::string CMidiOut::AwayNotice() {
    return m_hMidiOut ? m_hMidiOut->AwayNotice() : std::string();
}

std::string CMidiOut::ReturnNotice() {
    return m_hMidiOut ? m_hMidiOut->ReturnNotice() : std::string();
}

void CMidiOut::Close() {
    if (m_hMidiOut) {
        // The withdrawal comes before the reset, so that no message handed over ahead starts a
        // note after it.
        m_hMidiOut->WithdrawPending();
        m_hMidiOut->Reset();
        m_hMidiOut.reset();
    }
}

void CMidiOut::Send(int status, int data1, int data2) {
    // The status goes in the lowest byte: 0x90, 60 and 100 give 0x643C90. Nothing is masked, so
    // each part must fit its byte.
    SendShortMsg(static_cast<uint32_t>(status + (data1 << 8) + (data2 << 16)));
}

void CMidiOut::SendShortMsg(uint32_t word) {
    if (m_hMidiOut) {
        m_hMidiOut->SendShortMsg(word);
    }
}

int64_t CMidiOut::LookAhead() const {
    return m_hMidiOut ? m_hMidiOut->LookAhead() : 0;
}

void CMidiOut::SendShortMsgAt(uint32_t word, int64_t due) {
    if (m_hMidiOut) {
        m_hMidiOut->SendShortMsgAt(word, due);
    }
}

void CMidiOut::WithdrawPending() {
    if (m_hMidiOut) {
        m_hMidiOut->WithdrawPending();
    }
}

void CMidiOut::NoteOn(int channel, int note, int velocity) {
    Send(kNoteOn + channel - 1, note, velocity);
}

void CMidiOut::NoteOff(int channel, int note) {
    Send(kNoteOff + channel - 1, note, 0);
}

void CMidiOut::SendProgram(int channel, int program, int bankMsb, int bankLsb) {
    // One value out of range drops the whole request, so that no bank change goes out without its
    // program.
    if (!IsChannel(channel) || program > 128 || bankMsb > 127 || bankLsb > 127 || program < 1 ||
        bankMsb < 0 || bankLsb < 0) {
        return;
    }
    Send(kControlChange + channel - 1, kBankMsb, bankMsb);
    Send(kControlChange + channel - 1, kBankLsb, bankLsb);
    // Sent last, because a device applies the selected bank at the next program change. Programs
    // count from 1 here and from 0 in the message: 128 leaves as 127.
    Send(kProgramChange + channel - 1, program - 1, 0);
}

void CMidiOut::SendController(int channel, int controller, int value) {
    if (!IsChannel(channel) || value > 127 || value < 0) {
        return;
    }
    Send(kControlChange + channel - 1, controller, value);
}

void CMidiOut::SendVolume(int channel, int value) {
    SendController(channel, kVolume, value);
}

void CMidiOut::SendPitchBend(int channel, int value) {
    if (!IsChannel(channel) || value > 16383 || value < 0) {
        return;
    }
    // The low seven bits go first, then the high seven: the centre, 8192, gives 0 and 64, and
    // 16383 gives 127 and 127.
    Send(kPitchBend + channel - 1, value & 0x7F, (value >> 7) & 0x7F);
}

void CMidiOut::SendReverb(int channel, int value) {
    SendController(channel, kReverb, value);
}

void CMidiOut::SendChorus(int channel, int value) {
    SendController(channel, kChorus, value);
}

void CMidiOut::SendPan(int channel, int value) {
    SendController(channel, kPan, value);
}

void CMidiOut::SendSustain(int channel, int value) {
    SendController(channel, kSustain, value);
}

void CMidiOut::ChannelSoundOff(int channel) {
    if (!IsChannel(channel)) {
        return;
    }
    Send(kControlChange + channel - 1, kAllSoundOff, 0);
}

void CMidiOut::AllSoundOff() {
    // Without this a note handed over ahead could still start after its channel was silenced.
    WithdrawPending();
    for (int channel = 1; channel <= 16; ++channel) {
        Send(kControlChange + channel - 1, kAllSoundOff, 0);
    }
}

void CMidiOut::Panic() {
    WithdrawPending();
    for (int channel = 1; channel <= 16; ++channel) {
        Send(kControlChange + channel - 1, kSustain, 0);
        Send(kControlChange + channel - 1, kAllNotesOff, 0);
        Send(kControlChange + channel - 1, kAllSoundOff, 0);
    }
}
