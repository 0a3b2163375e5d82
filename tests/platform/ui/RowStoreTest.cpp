#include "platform/listview/RowStore.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using orvex::ListRow;
using orvex::RowStore;

namespace {

// Distinct row pointers for the store to hold (never dereferenced).
ListRow* rowNo(size_t n) {
    return reinterpret_cast<ListRow*>((n + 1) * 16);
}

void expectSame(const RowStore& store, const std::vector<ListRow*>& expected, const char* when) {
    ASSERT_EQ(store.size(), expected.size()) << when;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(store.at(i), expected[i]) << when << " at " << i;
}

// A long list growing in its middle, at its ends and shrinking, as a result grid's rows do: the
// store splits its blocks as they fill and must keep every row at its position throughout.
TEST(RowStore, KeepsTheOrderOfAListThatGrowsAndShrinksAnywhere) {
    RowStore store;
    std::vector<ListRow*> expected;
    std::mt19937 random(80);
    for (size_t n = 0; n < 20000; ++n) {
        const size_t position = n % 3 == 0 ? expected.size() : random() % (expected.size() + 1);
        store.insert(position, rowNo(n));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(position), rowNo(n));
    }
    expectSame(store, expected, "after the insertions");
    for (const size_t n : {0ul, 4095ul, 4096ul, 12345ul, 19999ul})
        EXPECT_EQ(store.find(rowNo(n)),
                  std::find(expected.begin(), expected.end(), rowNo(n)) - expected.begin());
    EXPECT_EQ(store.find(rowNo(99999)), -1);
    for (size_t n = 0; n < 15000; ++n) {
        const size_t position = random() % expected.size();
        EXPECT_EQ(store.erase(position), expected[position]);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(position));
    }
    expectSame(store, expected, "after the removals");
    const std::vector<ListRow*> all = store.takeAll();
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(store.empty());
    store.assign(all);
    expectSame(store, expected, "assigned again");
    // Reading backwards, as a walk up the list does.
    for (size_t i = expected.size(); i-- > 0;)
        ASSERT_EQ(store.at(i), expected[i]);
}

} // namespace
