#pragma once

#include <cstddef>
#include <vector>

namespace orvex {

class ListRow;

// The rows of a list in their order, kept in blocks of a few thousand: a row goes in or out by
// moving the rows after it in its block only, where one array of 150,000 rows moved a megabyte
// for every row inserted amid them. A row is reached through its block; the block last used is
// remembered, as rows are mostly asked for near the one asked for before.
class RowStore {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    ListRow* at(size_t position) const;
    // -1 when the row is not in the store.
    long find(const ListRow* row) const;
    // Before `position` (size() for the end).
    void insert(size_t position, ListRow* row);
    ListRow* erase(size_t position);
    // Every row in order, the store left empty.
    std::vector<ListRow*> takeAll();
    void assign(const std::vector<ListRow*>& rows);

private:
    // The block holding the row at `position`, and that block's first position.
    size_t blockOf(size_t position) const;

    std::vector<std::vector<ListRow*>> m_blocks;
    size_t m_size = 0;
    mutable size_t m_lastBlock = 0;
    mutable size_t m_lastStart = 0;
};

} // namespace orvex
