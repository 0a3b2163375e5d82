/*
 * Checks Variant, Collection and ClassFactory through their public methods. Expected failures go
 * through runtimeErrorOf, which yields an error number that can be compared with the err
 * constants, 0 meaning that nothing was raised. The Variant and Collection tests build their own
 * local objects and so do not affect one another. The two ClassFactory tests work on the shared
 * object from instance(), so what they register there outlives a test unless it is removed.
 */
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Collection.h"
#include "platform/automation/RuntimeError.h"
#include "platform/automation/Variant.h"
#include "tests/platform/RuntimeErrorOf.h"

#include <gtest/gtest.h>

using namespace orvex;

TEST(Variant, EmptyUntilSetAndConvertsToDefaults) {
    Variant v;
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(v.toLong(), 0);
    EXPECT_EQ(v.toString(), "");
    EXPECT_FALSE(v.toBool());
    // There is a default number, text and Boolean for an empty value, but no default object, so
    // this conversion raises.
    EXPECT_EQ(runtimeErrorOf([&] { (void)v.toObject(); }), err::ObjectRequired);
}

TEST(Variant, ConversionsFollowTheNumberRules) {
    // The result rules out rounding halves up, but this value alone cannot tell truncation from
    // rounding halves to even.
    EXPECT_EQ(Variant(2.5).toLong(), 2);
    EXPECT_EQ(Variant(QString("12.5")).toDouble(), 12.5);
    EXPECT_EQ(Variant(QString(" 7 ")).toLong(), 7);
    // A comma is not a decimal separator: the whole text is refused rather than read as 12.
    EXPECT_EQ(runtimeErrorOf([] { (void)Variant(QString("12,5")).toDouble(); }), err::TypeMismatch);
    // True is -1 as a number, so comparing the converted value with 1 would fail.
    EXPECT_EQ(Variant(true).toLong(), -1);
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_TRUE(Variant(QString("true")).toBool());
    // Widened to double, 0.1f is about 0.10000000149, so the text has to be formed at float
    // precision to give "0.1".
    EXPECT_EQ(Variant(0.1f).toString(), "0.1");
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant(3).toString(), "3");
    // Numbers of different types compare by value, while a number and a text with the same digits
    // stay unequal.
    EXPECT_TRUE(Variant(3) == Variant(3.0));
    EXPECT_FALSE(Variant(3) == Variant(QString("3")));
}

TEST(Collection, OneBasedWithOptionalKeys) {
    Collection<QString> c;
    c.Add("a", "k1");
    c.Add("b");
    c.Add("c", "K3");
    // The third argument is the one-based position to insert before, and an empty key leaves the
    // item unkeyed. The order becomes first, a, b, c.
    c.Add("first", "", 1);
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Item(1), "first");
    EXPECT_EQ(c.Item(2), "a");
    EXPECT_EQ(c.Item("k3"), "c"); // keys ignore case
    // Removing "a" closes the gap: "b" moves from 3 to 2 and "c" from 4 to 3, and the key of "c"
    // must follow it.
    c.Remove("K1");
    EXPECT_EQ(c.Item(2), "b");
    EXPECT_EQ(c.Item("k3"), "c");
    QStringList seen;
    for (const auto& s : c)
        seen << s;
    EXPECT_EQ(seen, (QStringList{"first", "b", "c"}));
}

TEST(Collection, InsertsAfterAnItemFoundByItsKey) {
    Collection<QString> c;
    c.Add("head", "CHNAME1");
    c.Add("tail", "VOL1");
    EXPECT_EQ(c.IndexOf("vol1"), 2);
    // IndexOf answers 0 for a missing key, which is no valid position, where Item raises an error.
    EXPECT_EQ(c.IndexOf("MISSING"), 0);
    // The fourth argument is the position to insert after, with 0 for an unused "before". CHNAME1
    // is at 1, so "middle" lands at 2 and pushes VOL1 to 3; the next call must therefore look VOL1
    // up again.
    c.Add("middle", "MEBN1", 0, c.IndexOf("CHNAME1"));
    c.Add("last", "MEBN2", 0, c.IndexOf("VOL1"));
    QStringList seen;
    for (const auto& s : c)
        seen << s;
    EXPECT_EQ(seen, (QStringList{"head", "middle", "tail", "last"}));
    EXPECT_EQ(c.IndexOf("MEBN2"), 4);
    // Giving both "before" and "after" is refused, as is an "after" of 5 among four items; neither
    // call may leave a partial insertion behind.
    EXPECT_EQ(runtimeErrorOf([&] { c.Add("x", "X", 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(runtimeErrorOf([&] { c.Add("x", "X", 0, 5); }), err::InvalidProcedureCall);
    EXPECT_EQ(c.Count(), 4);
}

TEST(Collection, ErrorsForDuplicateAndMissingKeysAndBadIndexes) {
    Collection<int> c;
    c.Add(1, "one");
    EXPECT_EQ(runtimeErrorOf([&] { c.Add(2, "ONE"); }), err::DuplicateKey);
    EXPECT_EQ(c.Count(), 1);
    // An unknown key and a position out of range raise different errors.
    EXPECT_EQ(runtimeErrorOf([&] { (void)c.Item("two"); }), err::InvalidProcedureCall);
    EXPECT_EQ(runtimeErrorOf([&] { (void)c.Item(0); }), err::SubscriptOutOfRange);
    EXPECT_EQ(runtimeErrorOf([&] { (void)c.Item(2); }), err::SubscriptOutOfRange);
    EXPECT_EQ(runtimeErrorOf([&] { c.Remove(5); }), err::SubscriptOutOfRange);
}

// The index of keys is kept up to date item by item rather than rebuilt, so after any mix of
// adds (at the end, before, after), removes and refused adds, every look-up must answer what a
// plain scan of the items in order would.
TEST(Collection, KeyLookupFollowsTheOrderThroughAnyMixOfChanges) {
    struct Model {
        QString item;
        QString key;
    };
    std::vector<Model> model;
    Collection<QString> c;
    // Answers as IndexOf should: a one-based position, or 0. Unkeyed items are skipped, so an
    // empty key finds nothing.
    auto scan = [&](const QString& key) -> int {
        for (size_t i = 0; i < model.size(); ++i)
            if (!model[i].key.isEmpty() && model[i].key.compare(key, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i) + 1;
        return 0;
    };
    // A failed ASSERT only leaves this lambda, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto check = [&](int step) {
        ASSERT_EQ(c.Count(), static_cast<int>(model.size())) << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(c.Item(static_cast<int>(i) + 1), model[i].item) << step;
            ASSERT_EQ(c.KeyAt(static_cast<int>(i) + 1), model[i].key) << step;
            if (model[i].key.isEmpty()) continue;
            // Any letter case finds the item at its place.
            ASSERT_EQ(c.IndexOf(model[i].key.toLower()), static_cast<int>(i) + 1) << step;
            ASSERT_EQ(c.Item(model[i].key.toUpper()), model[i].item) << step;
        }
        QStringList seen;
        for (const auto& s : c)
            seen << s;
        ASSERT_EQ(seen.size(), static_cast<qsizetype>(model.size())) << step;
    };
    // A fixed pseudo-random sequence: the same cases on every run.
    uint32_t seed = 12345;
    // Yields 0 to range - 1, so range must not be 0. The unsigned arithmetic wraps by definition,
    // and the shift drops the low bits, which repeat soonest in such a generator.
    auto next = [&](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    // Enough keyed items that both ways of moving positions (key by key, or one pass over the
    // index) are taken.
    for (int step = 0; step < 1500; ++step) {
        const uint32_t op = next(10);
        const int count = static_cast<int>(model.size());
        const QString item = QStringLiteral("item%1").arg(step);
        // Keys in mixed case, some of them used before (refused while present).
        const QString key =
            next(4) == 0 ? QString()
                         : (next(2) ? QStringLiteral("Key%1") : QStringLiteral("kEY%1")).arg(next(400));
        // An empty collection always takes this branch, since the others would draw from a range
        // of 0 or have nothing to remove.
        if (op < 4 || count == 0) {
            const bool taken = !key.isEmpty() && scan(key) > 0;
            const long error = runtimeErrorOf([&] { c.Add(item, key); });
            ASSERT_EQ(error, taken ? err::DuplicateKey : 0) << step;
            if (!taken) model.push_back({item, key});
        } else if (op < 6) {
            const int before = 1 + static_cast<int>(next(static_cast<uint32_t>(count)));
            const bool taken = !key.isEmpty() && scan(key) > 0;
            ASSERT_EQ(runtimeErrorOf([&] { c.Add(item, key, before); }), taken ? err::DuplicateKey : 0)
                << step;
            if (!taken) model.insert(model.begin() + (before - 1), {item, key});
        } else if (op < 8) {
            // A one-based "after" equals the zero-based index of the following slot, so the model
            // inserts at begin() + after without subtracting 1; after == count appends.
            const int after = 1 + static_cast<int>(next(static_cast<uint32_t>(count)));
            const bool taken = !key.isEmpty() && scan(key) > 0;
            ASSERT_EQ(runtimeErrorOf([&] { c.Add(item, key, 0, after); }), taken ? err::DuplicateKey : 0)
                << step;
            if (!taken) model.insert(model.begin() + after, {item, key});
        } else if (op == 8) {
            const int index = 1 + static_cast<int>(next(static_cast<uint32_t>(count)));
            c.Remove(index);
            model.erase(model.begin() + (index - 1));
        } else {
            // The key may be empty here; scan then gives 0, so removing by an empty key must fail
            // like an unknown one.
            const int at = scan(key);
            if (at == 0) {
                ASSERT_EQ(runtimeErrorOf([&] { c.Remove(key); }), err::InvalidProcedureCall) << step;
                ASSERT_FALSE(c.Contains(key)) << step;
            } else {
                c.Remove(key.toLower());
                model.erase(model.begin() + (at - 1));
            }
        }
        ASSERT_NO_FATAL_FAILURE(check(step));
    }
    // Keys that were removed are free again, and a missing key is still an error.
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.IndexOf(QStringLiteral("key1")), 0);
    c.Add(QStringLiteral("again"), QStringLiteral("KEY1"));
    EXPECT_EQ(c.Item(QStringLiteral("key1")), QStringLiteral("again"));
}

// A long collection filled at the end, as a retrieved backlog of lines is (room reserved before
// each batch, as the link client does): the lines keep their order and the keyed ones stay
// found.
TEST(Collection, LongFillAtTheEndKeepsOrderAndKeys) {
    Collection<int> c;
    // Negative and zero requests must pass without an error and leave the collection usable.
    c.Reserve(-5);
    c.Reserve(0);
    constexpr int kItems = 50000;
    for (int i = 1; i <= kItems; ++i) {
        // Runs at 1, 7001, 14001 and so on. The argument is a total, not an increment, hence the
        // current count is added.
        if (i % 7000 == 1) c.Reserve(c.Count() + 7000);
        c.Add(i, i % 1000 == 0 ? QStringLiteral("Line%1").arg(i) : QString());
    }
    ASSERT_EQ(c.Count(), kItems);
    int expected = 1;
    for (int v : c)
        ASSERT_EQ(v, expected++);
    EXPECT_EQ(c.IndexOf(QStringLiteral("LINE50000")), kItems);
    EXPECT_EQ(c.Item(QStringLiteral("line1000")), 1000);
    // Everything moves down by one, so the key of item 1000 must now answer 999.
    c.Remove(1);
    EXPECT_EQ(c.IndexOf(QStringLiteral("line1000")), 999);
    EXPECT_EQ(runtimeErrorOf([&] { c.Add(0, QStringLiteral("lInE2000")); }), err::DuplicateKey);
    // Just before the last item: only the last one moves.
    c.Add(-1, QStringLiteral("Tail"), 0, c.Count() - 1);
    EXPECT_EQ(c.IndexOf(QStringLiteral("TAIL")), kItems - 1);
    EXPECT_EQ(c.IndexOf(QStringLiteral("line50000")), kItems);
    EXPECT_EQ(c.IndexOf(QStringLiteral("line49000")), 48999);
}

TEST(ClassFactory, CreatesRegisteredClassesAndRefusesUnknownOnes) {
    auto& f = ClassFactory::instance();
    f.registerClass("Test.Thing", [] {
        auto o = std::make_shared<QObject>();
        o->setObjectName("thing");
        return o;
    });
    auto a = f.create("Test.Thing");
    auto b = f.create("Test.Thing");
    ASSERT_TRUE(a && b);
    // The creator runs again for a second create, so the two results are separate objects.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->objectName(), "thing");
    EXPECT_EQ(runtimeErrorOf([&] { (void)f.create("Test.Missing"); }), err::ClassNotRegistered);
    EXPECT_TRUE(f.progIds().contains("Test.Thing"));
}

TEST(ClassFactory, SwapControlHandsBackTheCreatorItReplaces) {
    auto& f = ClassFactory::instance();
    // These addresses point to no widget; they serve only as distinct values to compare and must
    // never be dereferenced.
    QWidget* const first = reinterpret_cast<QWidget*>(0x1);
    QWidget* const second = reinterpret_cast<QWidget*>(0x2);
    // An empty result means that no creator was registered under the name before.
    EXPECT_FALSE(f.swapControl("Test.SwapPage", [first](QWidget*) { return first; }));
    auto previous = f.swapControl("Test.SwapPage", [second](QWidget*) { return second; });
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(nullptr), first);
    EXPECT_EQ(f.createControl("Test.SwapPage", nullptr), second);
    // Putting the first back, then removing it, leaves nothing registered.
    f.swapControl("Test.SwapPage", previous);
    EXPECT_EQ(f.createControl("Test.SwapPage", nullptr), first);
    // An empty creator removes the entry, which also restores the state the first swap above
    // expects if the test runs again in the same process.
    f.swapControl("Test.SwapPage", {});
    EXPECT_FALSE(f.hasControl("Test.SwapPage"));
}
