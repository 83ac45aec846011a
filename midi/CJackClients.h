#pragma once

#include <functional>
#include <memory>
#include <mutex>

/// Where every JACK client of the process opens and closes, FluidSynth's among them. libjack
/// (jackd2) keeps state for the whole process: once one client has heard its server stop, the
/// next opening of any client frees every client still open, and closing one of those later
/// crashes; a client closed after another has opened can also take that one's wake-ups. So
/// before anything opens, every client of a stopped server is closed here first, and its owner
/// does not close it again.
class CJackClients {
public:
    /// What keeps one or more clients open, closed once: by its owner, or here.
    class CEntry {
    public:
        CEntry(std::function<void()> close, std::function<void()> told);
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;

        /// Closes unless that was done already, in turn with the openings. Never while the entry
        /// is held.
        void Close();
        /// Held, the entry is not closed; `open` says whether it still is.
        std::unique_lock<std::mutex> Hold(bool& open);
        /// The owner's word on its server's stop, once, from libjack's thread or from here.
        void Tell();
        /// Who is told from now on; told at once when the stop came already.
        void SetTold(std::function<void()> told);

    private:
        friend class CJackClients;
        // Closes, the registry's lock held.
        void CloseInTurn();
        // Held while closing, which waits for libjack's threads: never taken in them.
        std::mutex m_mutex;
        std::function<void()> m_close;
        // Taken in libjack's shutdown callback, and never held while closing.
        std::mutex m_toldMutex;
        std::function<void()> m_told;
        bool m_bTold = false;
    };

    /// Runs `open` after closing every client of a stopped server, one opening at a time in the
    /// process. `open` gives what closes what it opened, or nothing when it opened nothing; it
    /// is handed its entry for the shutdown callbacks. `told` is called should the entry be
    /// closed here before its owner heard of the stop.
    static std::shared_ptr<CEntry> Open(const std::function<std::function<void()>(CEntry&)>& open,
                                        std::function<void()> told = {});

    /// A client has heard its server stop: libjack now counts all of the process's as dead.
    /// Lock-free, for libjack's shutdown callbacks.
    static void ServerStopped() noexcept;
};
