#pragma once

// What the configuration tests share: a private registry file, a report writer that records
// the tables it is given, a limit data object that records its pressure refreshes, and the
// stand-in editor pages.
#include "host/HostTranslator.h"
#include "host/ICallBack.h"
#include "host/ICustomControl.h"
#include "host/ILimitData.h"
#include "host/IReport.h"
#include "host/IReportFont.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Variant.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/IPressureUnits.h"
#include "plugin/foundation/MUtils.h"

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace configtest {

inline const char* const kSettingsKey = "Software\\Brenk\\Orvex\\Quelo4\\Settings";
inline const char* const kPresetsKey = "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings";

// Every test starts on an empty registry of its own and with the plug-in's run state as at
// load.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = qgetenv("ORVEX_REGISTRY");
        m_hadSaved = qEnvironmentVariableIsSet("ORVEX_REGISTRY");
        qputenv("ORVEX_REGISTRY", m_dir.filePath("registry.ini").toUtf8());
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        if (m_hadSaved)
            qputenv("ORVEX_REGISTRY", m_saved);
        else
            qunsetenv("ORVEX_REGISTRY");
    }
    static void setSetting(const QString& name, const orvex::Variant& value) {
        orvex::RegistryKey key;
        key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, kSettingsKey);
        key.SetValue(name, value);
    }
    static void addPreset(int number, const QString& name, int unit, const QString& spans) {
        orvex::RegistryKey key;
        const QString path = QString::fromLatin1(kPresetsKey) + "\\" + QString::number(number);
        key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, path);
        key.SetValue("Name", name);
        key.SetValue("Description", name + " windows");
        key.SetValue("TimeUnit", unit);
        key.SetValue("TimeSpans", spans);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

class NoFont : public orvex::IReportFont {
public:
    QString Name() const override { return {}; }
    void SetName(const QString&) override {}
    float Size() const override { return 10; }
    void SetSize(float) override {}
    bool Bold() const override { return false; }
    void SetBold(bool) override {}
    bool Italic() const override { return false; }
    void SetItalic(bool) override {}
};

// Records every table and every table setting, in order; PageWidth(7) answers `width`.
class TableRecorder : public orvex::IReport {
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
    long CurrentX() const override { return 0; }
    long CurrentY() const override { return 1134; }
    void SetCurrentY(long) override {}
    void NewPage() override {}
    long ContentFlags() const override { return 0; }
    long ReportMode() const override { return 0; }
    void DrawFrame(long, long, long, long) override {}
    long TableStyle() const override { return 0; }
    void SetTableStyle(long v) override { calls << QStringLiteral("TableStyle %1").arg(v); }
    int16_t TableMode() const override { return 0; }
    void SetTableMode(int16_t v) override { calls << QStringLiteral("TableMode %1").arg(v); }
    long TableLevel() const override { return 0; }
    void SetTableLevel(long v) override { calls << QStringLiteral("TableLevel %1").arg(v); }
    int16_t TableFlags() const override { return 0; }
    void SetTableFlags(int16_t) override {}
    std::shared_ptr<orvex::IReportFont> Font() const override { return std::make_shared<NoFont>(); }
    int TextAlign() const override { return 0; }
    void SetTextAlign(int) override {}
    long TextHeight(const QString&) const override { return 200; }
    long TextWidth(const QString& text) const override { return 60 * text.size(); }
};

// The limit data of an occlusion test step as far as the configuration meets it.
class RefreshingLimits : public orvex::ILimitData, public OrvexQuelo4::IPressureLimitRefresh {
public:
    QList<int> refreshedWith;
    void RefreshLimits(int pressureUnit) override { refreshedWith << pressureUnit; }

    QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<orvex::IStandards> Standards() const override { return nullptr; }
    std::shared_ptr<orvex::ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<orvex::ILimitData> Clone() override { return std::make_shared<RefreshingLimits>(); }
    std::shared_ptr<orvex::IDialog> CreateDialog() override { return nullptr; }
    std::shared_ptr<orvex::IStandard> CreateStandard(const QString&, const QString&) override {
        return nullptr;
    }
    void Load(const std::shared_ptr<orvex::IXmlElement>&,
              const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<orvex::IReport>&,
                     const std::shared_ptr<orvex::ITestSetup>&) override {}
    void UpdateLimits(const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>&,
                        const std::shared_ptr<orvex::IStandards>&) override {
        return nullptr;
    }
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

inline QStringList texts(const OrvexQuelo4::MUtils::TextCollectionPtr& c) {
    QStringList out;
    if (c)
        for (const QString& s : *c)
            out << s;
    return out;
}

} // namespace configtest
