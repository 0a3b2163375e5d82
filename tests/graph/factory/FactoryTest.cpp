// The host loads the graph library by file and asks it for controls by ProgID.
#include <QApplication>
#include <QLibrary>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {
using CreateObject = bool (*)(const char*, int, QWidget*, std::shared_ptr<QObject>*, QWidget**);
}

TEST(GraphLibrary, CreatesItsControlsByProgIdAndRefusesOthers) {
    // QApplication keeps references to argc and argv, so both are declared before app and outlive
    // it.
    int argc = 1;
    char name[] = "graph-factory";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QLibrary lib(qEnvironmentVariable("ORVEX_BUILD_DIR") + "/lib/libOrvexQuelo4gfx.so");
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    // resolve gives an untyped pointer, so the compiler cannot check the cast: CreateObject has to
    // match the library's exported signature by hand.
    auto create = reinterpret_cast<CreateObject>(lib.resolve("orvexCreateObject"));
    ASSERT_NE(create, nullptr);

    // Declared after app, since a widget needs a running QApplication, and so destroyed before it
    // together with any controls still parented here.
    QWidget parent;
    for (const char* progId : {"OrvexQuelo4Graph.XGraphSettings", "OrvexQuelo4Graph.XTrumpetCurveSettings"}) {
        QWidget* control = nullptr;
        std::shared_ptr<QObject> object;
        ASSERT_TRUE(create(progId, 1, &parent, &object, &control)) << progId;
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parent(), &parent);
    }
    // Starts null again, so the last check shows that a refused ProgID leaves no control behind.
    QWidget* control = nullptr;
    std::shared_ptr<QObject> object;
    EXPECT_FALSE(create("OrvexQuelo4Graph.Nothing", 1, &parent, &object, &control));
    EXPECT_EQ(control, nullptr);
}
