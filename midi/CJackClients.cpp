#include "midi/CJackClients.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<bool> g_bServerStopped{false};

// Every opening and the closing of the dead go one at a time: the process's one lock. Never
// taken in a callback of libjack's, which closing a client waits for.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::weak_ptr<CJackClients::CEntry>>& Entries() {
    static std::vector<std::weak_ptr<CJackClients::CEntry>> entries;
    return entries;
}

} // namespace

CJackClients::CEntry::CEntry(std::function<void()> close, std::function<void()> told)
    : m_close(std::move(close)), m_told(std::move(told)) {}

void CJackClients::CEntry::Close() {
    // libjack deadlocked here, on a server just started again, closing one client while
    // another opened: closings take their turn with the openings.
    const std::lock_guard registry(RegistryMutex());
    CloseInTurn();
}

void CJackClients::CEntry::CloseInTurn() {
    const std::lock_guard lock(m_mutex);
    if (m_close) {
        const std::function<void()> close = std::move(m_close);
        m_close = nullptr;
        close();
    }
}

std::unique_lock<std::mutex> CJackClients::CEntry::Hold(bool& open) {
    std::unique_lock lock(m_mutex);
    open = static_cast<bool>(m_close);
    return lock;
}

void CJackClients::CEntry::Tell() {
    const std::lock_guard lock(m_toldMutex);
    if (!m_bTold && m_told) {
        m_told();
    }
    m_bTold = true;
}

void CJackClients::CEntry::SetTold(std::function<void()> told) {
    const std::lock_guard lock(m_toldMutex);
    m_told = std::move(told);
    if (m_bTold && m_told) {
        m_told();
    }
}

std::shared_ptr<CJackClients::CEntry>
CJackClients::Open(const std::function<std::function<void()>(CEntry&)>& open,
                   std::function<void()> told) {
    const std::lock_guard lock(RegistryMutex());
    auto& entries = Entries();
    if (g_bServerStopped.load()) {
        for (const std::weak_ptr<CEntry>& weak : entries) {
            if (const std::shared_ptr<CEntry> entry = weak.lock()) {
                entry->CloseInTurn();
                entry->Tell();
            }
        }
        entries.clear();
        // Only now: a client not yet closed could still hear the stop and say so.
        g_bServerStopped = false;
    }
    std::erase_if(entries, [](const std::weak_ptr<CEntry>& weak) { return weak.expired(); });
    auto entry = std::make_shared<CEntry>(nullptr, std::move(told));
    std::function<void()> close = open(*entry);
    if (!close) {
        return nullptr;
    }
    entry->m_close = std::move(close);
    entries.push_back(entry);
    return entry;
}

void CJackClients::ServerStopped() noexcept {
    g_bServerStopped = true;
}
