#pragma once

#include "midi/IMidiPort.h"

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

/// A port still opening on another thread, handed over at once so that the window need not wait
/// for it. What is sent meanwhile waits, in its order, and goes to the port as soon as it is
/// there. A reset or a withdrawal takes its place among them: it reaches the port after what
/// was sent before it, without the window waiting for an opening that may take a while (an
/// audio output starting, a SoundFont loading).
class CPendingPort : public IMidiPort {
public:
    explicit CPendingPort(std::future<std::unique_ptr<IMidiPort>> opening);
    /// Waits for the opening: the port must not go on opening after its system has gone.
    ~CPendingPort() override;
    CPendingPort(const CPendingPort&) = delete;
    CPendingPort& operator=(const CPendingPort&) = delete;

    void SendShortMsg(uint32_t word) override;
    void Reset() override;
    /// 0 while the port opens: what is sent meanwhile leaves as soon as it is open.
    int64_t LookAhead() const override;
    void SendShortMsgAt(uint32_t word, int64_t due) override;
    void WithdrawPending() override;
    State GetState() override;
    int GetReturnCount() override;
    std::string AwayNotice() override;
    std::string ReturnNotice() override;
    /// nullptr while the port opens.
    ISoundFontPlayer* SoundFontPlayer() override;

private:
    enum class Kind { kNow, kTimed, kReset, kWithdrawal };
    struct Waiting {
        Kind kind;
        uint32_t word;
        int64_t due;
    };

    // Takes the port once the opening has ended and sends it what waited; with `wait` it waits
    // for the end.
    void Settle(bool wait);
    void Send(const Waiting& message);
    // Waits behind what waits while the port opens; else goes to the port at once.
    void Pass(const Waiting& message);

    std::future<std::unique_ptr<IMidiPort>> m_opening;
    std::unique_ptr<IMidiPort> m_pPort;
    std::vector<Waiting> m_waiting;
};
