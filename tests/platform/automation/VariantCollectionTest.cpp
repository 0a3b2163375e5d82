#include "platform/automation/ClassFactory.h"
#include "platform/automation/Collection.h"
#include "platform/automation/RuntimeError.h"
#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

using namespace orvex;

namespace {
long errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}
} // namespace

TEST(Variant, EmptyUntilSetAndConvertsToDefaults) {
    Variant v;
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(v.toLong(), 0);
    EXPECT_EQ(v.toString(), "");
    EXPECT_FALSE(v.toBool());
    EXPECT_EQ(errorOf([&] { (void)v.toObject(); }), err::ObjectRequired);
}

TEST(Variant, ConversionsFollowTheNumberRules) {
    EXPECT_EQ(Variant(2.5).toLong(), 2);
    EXPECT_EQ(Variant(QString("12.5")).toDouble(), 12.5);
    EXPECT_EQ(Variant(QString(" 7 ")).toLong(), 7);
    EXPECT_EQ(errorOf([] { (void)Variant(QString("12,5")).toDouble(); }), err::TypeMismatch);
    EXPECT_EQ(Variant(true).toLong(), -1);
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_TRUE(Variant(QString("true")).toBool());
    EXPECT_EQ(Variant(0.1f).toString(), "0.1");
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant(3).toString(), "3");
    EXPECT_TRUE(Variant(3) == Variant(3.0));
    EXPECT_FALSE(Variant(3) == Variant(QString("3")));
}

TEST(Collection, OneBasedWithOptionalKeys) {
    Collection<QString> c;
    c.Add("a", "k1");
    c.Add("b");
    c.Add("c", "K3");
    c.Add("first", "", 1);
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Item(1), "first");
    EXPECT_EQ(c.Item(2), "a");
    EXPECT_EQ(c.Item("k3"), "c");  // keys ignore case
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
    EXPECT_EQ(c.IndexOf("MISSING"), 0);
    c.Add("middle", "MEBN1", 0, c.IndexOf("CHNAME1"));
    c.Add("last", "MEBN2", 0, c.IndexOf("VOL1"));
    QStringList seen;
    for (const auto& s : c)
        seen << s;
    EXPECT_EQ(seen, (QStringList{"head", "middle", "tail", "last"}));
    EXPECT_EQ(c.IndexOf("MEBN2"), 4);
    EXPECT_EQ(errorOf([&] { c.Add("x", "X", 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(errorOf([&] { c.Add("x", "X", 0, 5); }), err::InvalidProcedureCall);
    EXPECT_EQ(c.Count(), 4);
}

TEST(Collection, ErrorsForDuplicateAndMissingKeysAndBadIndexes) {
    Collection<int> c;
    c.Add(1, "one");
    EXPECT_EQ(errorOf([&] { c.Add(2, "ONE"); }), err::DuplicateKey);
    EXPECT_EQ(c.Count(), 1);
    EXPECT_EQ(errorOf([&] { (void)c.Item("two"); }), err::InvalidProcedureCall);
    EXPECT_EQ(errorOf([&] { (void)c.Item(0); }), err::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { (void)c.Item(2); }), err::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { c.Remove(5); }), err::SubscriptOutOfRange);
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
    EXPECT_NE(a, b);
    EXPECT_EQ(a->objectName(), "thing");
    EXPECT_EQ(errorOf([&] { (void)f.create("Test.Missing"); }), err::ClassNotRegistered);
    EXPECT_TRUE(f.progIds().contains("Test.Thing"));
}

TEST(ClassFactory, SwapControlHandsBackTheCreatorItReplaces) {
    auto& f = ClassFactory::instance();
    QWidget* const first = reinterpret_cast<QWidget*>(0x1);
    QWidget* const second = reinterpret_cast<QWidget*>(0x2);
    EXPECT_FALSE(f.swapControl("Test.SwapPage", [first](QWidget*) { return first; }));
    auto previous = f.swapControl("Test.SwapPage", [second](QWidget*) { return second; });
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(nullptr), first);
    EXPECT_EQ(f.createControl("Test.SwapPage", nullptr), second);
    // Putting the first back, then removing it, leaves nothing registered.
    f.swapControl("Test.SwapPage", previous);
    EXPECT_EQ(f.createControl("Test.SwapPage", nullptr), first);
    f.swapControl("Test.SwapPage", {});
    EXPECT_FALSE(f.hasControl("Test.SwapPage"));
}
