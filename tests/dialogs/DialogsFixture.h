#pragma once

#include "platform/grid/GridControl.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/ChannelLists.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '[' << texts.join("; ").toStdString() << ']';
}

// A channel grid with its headers, and the analyzer record of a scan.
class ChannelGridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        grid = std::make_unique<orvex::GridControl>();
        ChannelGrid::initHeaders(*grid, ChannelGrid::Dialog::Selection, nullptr, nullptr);
    }

    // Analyzers on the given ports, channel serials "SN #<a>000<k>", analyzer serials "SN #<a>".
    static ChannelLists lists(const QString& ports, const QString& letters, const QString& polls) {
        ChannelLists l;
        l.TempPorts = ports;
        l.StatusOfChannels = letters;
        l.PollChannels = polls;
        const int analyzers = ChannelGrid::entryCount(ports);
        for (int a = 1; a <= analyzers; ++a) {
            l.Quelo4SerNo += QString("SN #%1,").arg(a);
            l.StoreFWVersion += "FW:V1.05,";
            for (int k = 1; k <= 4; ++k)
                l.SerNumOfChannels += QString("SN #%1,").arg(a * 10000 + k);
        }
        return l;
    }

    // The status row texts of analyzer k.
    QStringList statusRow(int k) const {
        QStringList texts;
        for (int c = 2; c <= 5; ++c)
            texts << grid->cellText(ChannelGrid::blockRow(k), c);
        return texts;
    }

    std::unique_ptr<orvex::GridControl> grid;
};
