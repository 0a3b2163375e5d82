#pragma once

// What the configuration tests share: a private registry file, a report writer that records
// the tables it is given, a limit data object that records its pressure refreshes, and the
// stand-in editor pages.
#include "host/HostTranslator.h"
#include "host/ICallBack.h"
#include "host/ICustomControl.h"
#include "platform/automation/ClassFactory.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/IPressureUnits.h"
#include "plugin/foundation/MUtils.h"
#include "tests/host/HostStubs.h"
#include "tests/plugin/CleanStateTest.h"

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace configtest {

using RegistryTest = plugintest::CleanStateTest;

// Records every table and every table setting, in order; PageWidth(7) answers `width`.
class TableRecorder : public orvex::test::ReportStub {
public:
    struct Table {
        QString format, header, body;
    };
    explicit TableRecorder(long width) : width(width) {}
    long width;
    QList<Table> tables;
    QStringList calls;

    QString Translate(const QString& moduleKey, const QString& text,
                      const QStringList& parameters = {}) override {
        return orvex::HostTranslator::Translate(moduleKey, text, parameters);
    }
    void AddTable(const QString& format, const QString& header, const QString& body, long a, long b,
                  long c) override {
        tables << Table{format, header, body};
        calls << QStringLiteral("AddTable %1 %2 %3").arg(a).arg(b).arg(c);
    }
    long PageWidth(int area) const override { return area == 7 ? width : width + 1120; }
    long PageLeft(int) const override { return 1134; }
    long PageRight(int) const override { return 1134 + width; }
    long PageTop(int) const override { return 1134; }
    long PageBottom(int) const override { return 15704; }
    long CurrentY() const override { return 1134; }
    void SetTableStyle(long v) override { calls << QStringLiteral("TableStyle %1").arg(v); }
    void SetTableMode(int16_t v) override { calls << QStringLiteral("TableMode %1").arg(v); }
    void SetTableLevel(long v) override { calls << QStringLiteral("TableLevel %1").arg(v); }
    std::shared_ptr<orvex::IReportFont> Font() const override {
        return std::make_shared<orvex::test::ReportFontStub>();
    }
    long TextHeight(const QString&) const override { return 200; }
    long TextWidth(const QString& text) const override { return 60 * text.size(); }
};

// The limit data of an occlusion test step as far as the configuration meets it.
class RefreshingLimits : public orvex::test::LimitDataStub, public OrvexQuelo4::IPressureLimitRefresh {
public:
    QList<int> refreshedWith;
    void RefreshLimits(int pressureUnit) override { refreshedWith << pressureUnit; }

    bool HasDialog() const override { return true; }
    std::shared_ptr<orvex::ILimitData> Clone() override { return std::make_shared<RefreshingLimits>(); }
};

// A page that keeps the configuration it is given; the occlusion stand-in offers the
// pressure-unit list as the real page does.
class StandInPage : public QWidget, public orvex::ICustomControl {
public:
    explicit StandInPage(QWidget* parent, bool withUnitList) : QWidget(parent) {
        if (!withUnitList) return;
        units = new QComboBox(this);
        units->setObjectName("cmbPressureUnit");
        units->addItems({"mmHg", "kPa", "psi"});
        units->setGeometry(10, 10, 120, 24);
        QObject::connect(units, &QComboBox::activated, this, [this](int index) {
            if (m_filling) return;
            if (auto source = std::dynamic_pointer_cast<OrvexQuelo4::IPressureUnitSource>(data))
                source->SetPressureUnit(index + 1);
            if (m_callBack) m_callBack->SendEvent(QStringLiteral("UnitChanged"), {});
        });
    }
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return m_callBack; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& callBack) override { m_callBack = callBack; }
    QWidget* hWnd() const override { return const_cast<StandInPage*>(this); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return false; }
    void SetLocked(bool) override {}
    void Initialize(const orvex::HostObjectPtr& inData) override {
        data = inData;
        auto source = std::dynamic_pointer_cast<OrvexQuelo4::IPressureUnitSource>(data);
        if (!units || !source) return;
        m_filling = true;
        units->setCurrentIndex(source->PressureUnit() - 1);
        m_filling = false;
    }
    void Refresh() override {}
    void SetFocus() override {}

    orvex::HostObjectPtr data;
    QComboBox* units = nullptr;

private:
    std::shared_ptr<orvex::ICallBack> m_callBack;
    bool m_filling = false;
};

// Stands a page in for the real page of a ProgID while it lives, then puts the real one back.
class PageStandIn {
public:
    PageStandIn(const QString& progId, bool withUnitList) : m_progId(progId) {
        m_previous =
            orvex::ClassFactory::instance().swapControl(progId, [withUnitList](QWidget* parent) -> QWidget* {
                return new StandInPage(parent, withUnitList);
            });
    }
    ~PageStandIn() { orvex::ClassFactory::instance().swapControl(m_progId, m_previous); }
    PageStandIn(const PageStandIn&) = delete;
    PageStandIn& operator=(const PageStandIn&) = delete;

private:
    QString m_progId;
    orvex::ClassFactory::ControlCreator m_previous;
};

// The configuration's settings rows as texts.
inline QStringList rowsOf(const OrvexQuelo4::ConfigFrame& config) {
    return OrvexQuelo4::ConfigFrame::textsOf(config.GridDetails());
}

// The channels' labels ("Channel #1 SN 12345") as one collection.
inline OrvexQuelo4::MUtils::TextCollectionPtr labels(const QStringList& names) {
    auto c = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
    for (const QString& n : names)
        c->Add(n);
    return c;
}

// The configuration with the rows (and the channels' labels, where there are any) printed on a
// page whose table area is `width` wide: the title table and, unless body is empty, one table
// of rows with that body.
inline void expectRowTable(OrvexQuelo4::ConfigFrame& config, long width, const QStringList& rows,
                           const QStringList& names, const QString& body) {
    config.setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    if (!names.isEmpty()) config.setChannelSNResult(labels(names));
    auto report = std::make_shared<TableRecorder>(width);
    config.PrintReport(report);
    if (body.isEmpty()) {
        EXPECT_EQ(report->tables.size(), 1);
        return;
    }
    ASSERT_EQ(report->tables.size(), 2);
    EXPECT_EQ(report->tables[1].body, body);
}

inline QStringList texts(const OrvexQuelo4::MUtils::TextCollectionPtr& c) {
    QStringList out;
    if (c)
        for (const QString& s : *c)
            out << s;
    return out;
}

} // namespace configtest
