#pragma once

#include "sequencer/SeqEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The entries of a take, held in blocks of 65,535 that are allocated whole: a long take keeps
/// every entry, and storing one never moves or copies those already stored.
class CEventList {
public:
    static constexpr uint32_t kBlockSize = 65535;

    /// Empties the list, keeping its first block (allocated now if there is none yet).
    /// False when that block cannot be allocated; the list is then unchanged.
    bool Reset();
    /// Stores `event` after the last entry; false when no further block can be allocated.
    bool Append(const SeqEvent& event);

    uint32_t Size() const { return m_nSize; }
    const SeqEvent& operator[](uint32_t index) const {
        return m_blocks[index / kBlockSize][index % kBlockSize];
    }
    SeqEvent& operator[](uint32_t index) {
        return m_blocks[index / kBlockSize][index % kBlockSize];
    }

private:
    bool AddBlock();

    std::vector<std::unique_ptr<SeqEvent[]>> m_blocks;
    uint32_t m_nSize = 0;
};
