/*
 * Pins down the XML form of the graph settings: what a new object saves, what survives a save and
 * load, and how partial or odd documents are read. Test documents are written as text and parsed
 * into an element for loading, while saved elements are turned back into text for comparison. The
 * last tests cover the error codes for a wrong root tag and a null document, and a base interface
 * whose setters have no effect.
 */
#include "QtPrinters.h"
#include "XmlText.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/GraphTypes.h"
#include "graph/data/IGraphSettings.h"
#include "host/HostError.h"
#include "host/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphSettings, NewObjectSavesItsDefaults) {
    auto document = orvex::XmlDocument::create();
    CGraphSettings settings;
    // The whole text is compared, so attribute order, indentation and the order of the elements
    // count too.
    EXPECT_EQ(xmlText(settings.Save(document)), "<GraphSettings>\n"
                                                "  <FlowGraph>\n"
                                                "    <Scale Axis=\"X\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
                                                "    <Scale Axis=\"Y\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
                                                "  </FlowGraph>\n"
                                                "  <TrumpetCurve>\n"
                                                "    <Scale Axis=\"X\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
                                                "    <Scale Axis=\"Y\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
                                                "  </TrumpetCurve>\n"
                                                "  <Legend Rate=\"True\" Limits=\"True\" Error=\"True\" />\n"
                                                "</GraphSettings>\n");
}

TEST(GraphSettings, RoundTrip) {
    CGraphSettings settings;
    settings.ShowLimits = false;
    settings.FlowScale().AutoScaleX = false;
    settings.FlowScale().Xmin = 600;
    // 600, 4200.5, -12.25 and 8 are exact in binary floating point, so the loaded values can be
    // compared for equality.
    settings.FlowScale().Xmax = 4200.5f;
    settings.TrumpetScale().AutoScaleY = false;
    settings.TrumpetScale().Ymin = -12.25f;
    settings.TrumpetScale().Ymax = 8;
    auto document = orvex::XmlDocument::create();
    const QString text = xmlText(settings.Save(document));
    // A flag that is off leaves no attribute: the X scale has no Auto and the legend no Limits,
    // which loading must read as false.
    EXPECT_TRUE(text.contains("<Scale Axis=\"X\" Min=\"600\" Max=\"4200.5\" />")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Legend Rate=\"True\" Error=\"True\" />")) << text.toStdString();

    CGraphSettings loaded;
    loaded.Load(parseElement(text));
    EXPECT_TRUE(loaded.ShowRate);
    EXPECT_FALSE(loaded.ShowLimits);
    EXPECT_TRUE(loaded.ShowError);
    EXPECT_FALSE(loaded.FlowScale().AutoScaleX);
    EXPECT_EQ(loaded.FlowScale().Xmin, 600);
    EXPECT_EQ(loaded.FlowScale().Xmax, 4200.5f);
    EXPECT_TRUE(loaded.FlowScale().AutoScaleY);
    EXPECT_FALSE(loaded.TrumpetScale().AutoScaleY);
    EXPECT_EQ(loaded.TrumpetScale().Ymin, -12.25f);
    EXPECT_EQ(loaded.TrumpetScale().Ymax, 8);
}

TEST(GraphSettings, LoadingStartsFromTheDefaults) {
    struct Case {
        const char* xml;
        bool showRate, showLimits, showError;
        bool flowAutoX, flowAutoY;
        float flowXmin, flowYmin, flowYmax;
    };
    // Flags need the exact text "True", so Rate='true' reads as off. A Legend without attributes
    // turns all three flags off, while a missing Legend leaves them on. Numbers are read from the
    // front of the text: "3abc" gives 3 and "x" gives 0. In the row with two X scales the second
    // one sets Xmin to 2 and turns auto-scaling back on.
    const Case cases[] = {
        {"<GraphSettings/>", true, true, true, true, true, 0, 0, 0},
        {"<GraphSettings><Legend/></GraphSettings>", false, false, false, true, true, 0, 0, 0},
        {"<GraphSettings><Legend Rate='true' Error='True'/></GraphSettings>", false, false, true, true, true,
         0, 0, 0},
        // Any "Axis" but exactly "X" is the Y axis; no "Auto" turns auto-scaling off; no "Min"
        // keeps the minimum; a later child for the same axis wins.
        {"<GraphSettings><FlowGraph><Scale Axis='x' Auto='True' Min='5' "
         "Max='9'/></FlowGraph></GraphSettings>",
         true, true, true, true, true, 0, 5, 9},
        {"<GraphSettings><FlowGraph><Other Min='3abc'/></FlowGraph></GraphSettings>", true, true, true, true,
         false, 0, 3, 0},
        {"<GraphSettings><FlowGraph><Scale Axis='X' Max='7'/><Scale Axis='X' Auto='True' "
         "Min='2'/></FlowGraph>"
         "</GraphSettings>",
         true, true, true, true, true, 2, 0, 0},
        {"<GraphSettings><Unknown/><FlowGraph><Scale Axis='Y' Min='-4.5' "
         "Max='x'/></FlowGraph></GraphSettings>",
         true, true, true, true, false, 0, -4.5f, 0},
    };
    for (const Case& c : cases) {
        CGraphSettings settings;
        // The values set here differ from the defaults, so anything left over from before Load
        // would show up in the row without children.
        settings.ShowRate = settings.ShowLimits = settings.ShowError = false;
        settings.FlowScale().Xmin = 99;
        settings.Load(parseElement(c.xml));
        EXPECT_EQ(settings.ShowRate, c.showRate) << c.xml;
        EXPECT_EQ(settings.ShowLimits, c.showLimits) << c.xml;
        EXPECT_EQ(settings.ShowError, c.showError) << c.xml;
        EXPECT_EQ(settings.FlowScale().AutoScaleX, c.flowAutoX) << c.xml;
        EXPECT_EQ(settings.FlowScale().AutoScaleY, c.flowAutoY) << c.xml;
        EXPECT_EQ(settings.FlowScale().Xmin, c.flowXmin) << c.xml;
        EXPECT_EQ(settings.FlowScale().Ymin, c.flowYmin) << c.xml;
        EXPECT_EQ(settings.FlowScale().Ymax, c.flowYmax) << c.xml;
        EXPECT_TRUE(settings.TrumpetScale().AutoScaleX) << c.xml;
    }
}

TEST(GraphSettings, ErrorsCarryTheLibraryTitle) {
    CGraphSettings settings;
    settings.ShowRate = false;
    try {
        // The tag name is case-sensitive, so this root counts as a wrong tag.
        settings.Load(parseElement("<graphsettings/>"));
        FAIL() << "no error";
    } catch (const orvex::HostError& e) {
        EXPECT_EQ(e.code(), GraphErrors::WaveformWrongTag);
        EXPECT_EQ(e.source(), "Orvex Quelo-4 Plus Plug-In Graph Control");
    }
    // The failed load has already put the defaults back: ShowRate was false before it.
    EXPECT_TRUE(settings.ShowRate);
    try {
        settings.Save(nullptr);
        FAIL() << "no error";
    } catch (const orvex::HostError& e) {
        EXPECT_EQ(e.code(), GraphErrors::WaveformNotCreated);
    }
}

// Uses the interface class itself, not CGraphSettings: the values set are not kept, so the getters
// answer false and 0, and Save gives null even for a valid document.
TEST(GraphSettings, PublishedInterfaceAnswersNothing) {
    IGraphSettings settings;
    settings.setAutoScaleX(true);
    settings.setXmax(5);
    settings.setShowLimits(true);
    EXPECT_FALSE(settings.AutoScaleX());
    EXPECT_EQ(settings.Xmax(), 0);
    EXPECT_FALSE(settings.ShowLimits());
    EXPECT_EQ(settings.Save(orvex::XmlDocument::create()), nullptr);
}

} // namespace
