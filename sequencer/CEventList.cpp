/*
 * Grows the take block by block and reports a failed allocation as false instead of throwing.
 */
#include "sequencer/CEventList.h"

#include <limits>
#include <new>

bool CEventList::AddBlock() {
    try {
        m_blocks.push_back(std::make_unique<SeqEvent[]>(kBlockSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CEventList::Reset() {
    if (m_blocks.empty() && !AddBlock()) {
        return false;
    }
    m_blocks.resize(1);
    m_nSize = 0;
    return true;
}

bool CEventList::Append(const SeqEvent& event) {
    // One more entry would wrap the count to 0.
    if (m_nSize == std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    // Index 65,535 finds the first block full and becomes slot 0 of the second.
    if (m_nSize == m_blocks.size() * kBlockSize && !AddBlock()) {
        return false;
    }
    m_blocks[m_nSize / kBlockSize][m_nSize % kBlockSize] = event;
    ++m_nSize;
    return true;
}
