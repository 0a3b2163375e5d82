/*
 * Turns a list position into a block and an offset inside it, then reads, inserts or removes
 * there. blockOf does the turning and leaves the block's first position in m_lastStart, so at,
 * insert and erase call it before they subtract that value. Code that changes the blocks must
 * leave m_lastBlock and m_lastStart matching each other or set both to 0. The store holds plain
 * pointers and deletes no row.
 */
#include "platform/listview/RowStore.h"

#include <algorithm>

namespace orvex {
namespace {

// A block splits in two when it grows past this; small enough that moving a block's rows costs
// little, large enough that there are few blocks to walk.
constexpr size_t kBlockMax = 4096;

} // namespace

size_t RowStore::blockOf(size_t position) const {
    if (m_lastBlock < m_blocks.size() && position >= m_lastStart &&
        position < m_lastStart + m_blocks[m_lastBlock].size())
        return m_lastBlock;
    // Walk from the remembered block towards the position.
    size_t block = m_lastBlock < m_blocks.size() ? m_lastBlock : 0;
    size_t start = m_lastBlock < m_blocks.size() ? m_lastStart : 0;
    // With blocks of 2048, 2048 and 904 rows and the third remembered (start 4096), position 100
    // steps back to start 2048, then to 0.
    while (position < start) {
        --block;
        start -= m_blocks[block].size();
    }
    while (block + 1 < m_blocks.size() && position >= start + m_blocks[block].size()) {
        start += m_blocks[block].size();
        ++block;
    }
    m_lastBlock = block;
    m_lastStart = start;
    return block;
}

ListRow* RowStore::at(size_t position) const {
    const size_t block = blockOf(position);
    return m_blocks[block][position - m_lastStart];
}

long RowStore::find(const ListRow* row) const {
    size_t start = 0;
    for (const auto& block : m_blocks) {
        const auto found = std::find(block.begin(), block.end(), row);
        if (found != block.end())
            return static_cast<long>(start + static_cast<size_t>(found - block.begin()));
        start += block.size();
    }
    return -1;
}

void RowStore::insert(size_t position, ListRow* row) {
    if (m_blocks.empty()) m_blocks.emplace_back();
    // At the end, the last block takes the row.
    const size_t block = position == m_size ? blockOf(m_size == 0 ? 0 : m_size - 1) : blockOf(position);
    auto& rows = m_blocks[block];
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(position - m_lastStart), row);
    ++m_size;
    if (rows.size() > kBlockMax) {
        // At 4097 rows the lower 2048 stay and the upper 2049 go to a new block behind them. The
        // remembered start still holds, as the lower half keeps its place. `rows` must not be used
        // after the insert below, which may move the blocks.
        std::vector<ListRow*> upper(rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2), rows.end());
        rows.resize(rows.size() / 2);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
    }
}

ListRow* RowStore::erase(size_t position) {
    const size_t block = blockOf(position);
    auto& rows = m_blocks[block];
    const auto at = rows.begin() + static_cast<std::ptrdiff_t>(position - m_lastStart);
    ListRow* row = *at;
    rows.erase(at);
    --m_size;
    // Empty blocks are not kept. The memory goes back to block 0, whose start is 0 whichever block
    // was removed.
    if (rows.empty()) {
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block));
        m_lastBlock = 0;
        m_lastStart = 0;
    }
    return row;
}

std::vector<ListRow*> RowStore::takeAll() {
    std::vector<ListRow*> rows;
    rows.reserve(m_size);
    for (auto& block : m_blocks)
        rows.insert(rows.end(), block.begin(), block.end());
    m_blocks.clear();
    m_size = 0;
    m_lastBlock = 0;
    m_lastStart = 0;
    return rows;
}

void RowStore::assign(const std::vector<ListRow*>& rows) {
    m_blocks.clear();
    // Half-full blocks leave room for inserts before a split: 5000 rows give blocks of 2048, 2048
    // and 904.
    for (size_t from = 0; from < rows.size(); from += kBlockMax / 2) {
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last =
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), from + kBlockMax / 2));
        m_blocks.emplace_back(first, last);
    }
    m_size = rows.size();
    m_lastBlock = 0;
    m_lastStart = 0;
}

} // namespace orvex
