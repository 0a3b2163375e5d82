#pragma once

#include "platform/automation/RuntimeError.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <vector>

namespace orvex {

// The automation collection: items in insertion order, numbered from 1, each with an optional
// text key. Keys compare without regard to case; a duplicate key is refused with an error, and
// so is a missing key or an index out of range.
template <class T> class Collection {
public:
    int Count() const { return static_cast<int>(m_items.size()); }

    // Adds at the end, or before the item at the 1-based position `before` when it is > 0, or
    // after the item at the position `after` when that is > 0 (not both). Adding at the end costs
    // the same however many items there are; adding elsewhere costs what moving the later items
    // costs.
    void Add(const T& item, const QString& key = QString(), int before = 0, int after = 0) {
        QString folded;
        if (!key.isEmpty()) {
            folded = fold(key);
            if (m_index.contains(folded)) raise(err::DuplicateKey);
        }
        if (before < 0 || before > Count() || after < 0 || after > Count() || (before > 0 && after > 0))
            raise(err::InvalidProcedureCall);
        size_t at = m_items.size();
        if (before > 0)
            at = static_cast<size_t>(before - 1);
        else if (after > 0)
            at = static_cast<size_t>(after);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), Entry{item, key});
        // The items behind the new one moved one place on; their keys follow them.
        shiftPositions(at + 1, 1);
        if (!folded.isEmpty()) m_index.insert(folded, at);
    }

    // Makes room for `count` items in all, so that adding that many in a row takes its memory
    // once: a client taking a long backlog out knows how many lines it gets. The room at least
    // doubles when it grows, so a caller that reserves before every few items still adds in
    // constant time. Not part of the original collection; it changes no item.
    void Reserve(int count) {
        if (count <= 0 || static_cast<size_t>(count) <= m_items.capacity()) return;
        m_items.reserve(std::max(static_cast<size_t>(count), 2 * m_items.capacity()));
    }

    T& Item(int index) { return m_items.at(position(index)).item; }
    const T& Item(int index) const { return m_items.at(position(index)).item; }
    T& Item(const QString& key) { return m_items[positionOf(key)].item; }
    const T& Item(const QString& key) const { return m_items[positionOf(key)].item; }

    void Remove(int index) { removeAt(position(index)); }
    void Remove(const QString& key) { removeAt(positionOf(key)); }
    void Clear() {
        m_items.clear();
        m_index.clear();
    }

    // Not part of the original collection, but it saves callers a trapped error.
    bool Contains(const QString& key) const { return m_index.contains(fold(key)); }
    QString KeyAt(int index) const { return m_items.at(position(index)).key; }
    // The 1-based position of the item with that key (any letter case), 0 when there is none.
    int IndexOf(const QString& key) const {
        auto it = m_index.constFind(fold(key));
        return it == m_index.constEnd() ? 0 : static_cast<int>(*it) + 1;
    }

    auto begin() { return ItemIterator<typename std::vector<Entry>::iterator, T>{m_items.begin()}; }
    auto end() { return ItemIterator<typename std::vector<Entry>::iterator, T>{m_items.end()}; }
    auto begin() const {
        return ItemIterator<typename std::vector<Entry>::const_iterator, const T>{m_items.begin()};
    }
    auto end() const {
        return ItemIterator<typename std::vector<Entry>::const_iterator, const T>{m_items.end()};
    }

private:
    struct Entry {
        T item;
        QString key;
    };
    template <class It, class V> struct ItemIterator {
        It it;
        V& operator*() const { return it->item; }
        ItemIterator& operator++() {
            ++it;
            return *this;
        }
        bool operator!=(const ItemIterator& o) const { return it != o.it; }
        bool operator==(const ItemIterator& o) const { return it == o.it; }
    };

    static QString fold(const QString& key) { return key.toCaseFolded(); }
    size_t position(int index) const {
        if (index < 1 || index > Count()) raise(err::SubscriptOutOfRange);
        return static_cast<size_t>(index - 1);
    }
    size_t positionOf(const QString& key) const {
        auto it = m_index.constFind(fold(key));
        if (it == m_index.constEnd()) raise(err::InvalidProcedureCall);
        return *it;
    }
    void removeAt(size_t at) {
        if (!m_items[at].key.isEmpty()) m_index.remove(fold(m_items[at].key));
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at));
        shiftPositions(at, -1);
    }
    // Moves the index entries of the items from position `from` (0-based, after the change) by
    // `delta`. A few items behind the change are found through their own keys; when the change
    // is far from the end, one pass over the index is cheaper than folding every later key.
    void shiftPositions(size_t from, int delta) {
        if (m_index.isEmpty() || from >= m_items.size()) return;
        const size_t behind = m_items.size() - from;
        if (behind * kFoldCost < static_cast<size_t>(m_index.size())) {
            for (size_t i = from; i < m_items.size(); ++i)
                if (!m_items[i].key.isEmpty()) m_index[fold(m_items[i].key)] += static_cast<size_t>(delta);
            return;
        }
        // Positions before the change stay; the moved ones were at `from - delta` and on.
        const size_t movedFrom = from - static_cast<size_t>(delta);
        for (auto it = m_index.begin(); it != m_index.end(); ++it)
            if (*it >= movedFrom) *it += static_cast<size_t>(delta);
    }

    // Folding a key costs about as much as stepping over this many index entries.
    static constexpr size_t kFoldCost = 32;

    std::vector<Entry> m_items;
    QHash<QString, size_t> m_index;
};

} // namespace orvex
