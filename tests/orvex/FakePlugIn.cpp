// A stand-in plug-in for the host program's tests: the entry class under the real ProgID, test
// elements of two test types whose configuration and result store themselves (the occlusion one
// makes its result object only for a run or a stored result), and a test guide window made of the
// host's own toolbar. Its configuration's "Behaviour" decides how a run goes:
//   ok       the run ticks a few times and passes;
//   fail     the same, judged failed;
//   nostart  the start returns with the toolbar idle again (the channels never ran);
//   abort    the run ends aborted (an analyzer lost on the way);
//   unmeasured  the run ends with no figure failed and one never measured (not judged);
//   long     the run goes on until Stop, which judges it passed;
//   stuck    the run goes on, and Stop has no effect (the analyzers cannot be reached).
// As the plug-in's elements do, the element hands the window's action (Next 0, Abort 2, 0 for a
// window closed otherwise) to the test setup and, when the setup answers 4, closes the result as
// aborted and commits it.
#include "host/BaseTestElement.h"
#include "host/HostErrorService.h"
#include "host/IConfigData.h"
#include "host/IPlugIn.h"
#include "host/IReport.h"
#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/ITestInfo.h"
#include "host/ITestSetup.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/TestCollection.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/automation/ClassFactory.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

using namespace orvex;

QString childText(const std::shared_ptr<IXmlElement>& e, const QString& tag) {
    auto c = e ? e->FindChild(tag) : nullptr;
    return c ? c->Text() : QString();
}

class FakeConfig : public IConfigData {
public:
    int rows = 1;
    QString data = QStringLiteral("500#20#0#00:00:00");
    QString behaviour = QStringLiteral("ok");

    bool HasDialog() const override { return false; }
    std::shared_ptr<IConfigData> Clone() override { return std::make_shared<FakeConfig>(*this); }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<IXmlElement>& e, const std::shared_ptr<IProgressLog>&) override {
        rows = childText(e, QStringLiteral("TotalChannels")).toInt();
        data = childText(e, QStringLiteral("Data"));
        behaviour = childText(e, QStringLiteral("Behaviour"));
    }
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) override {
        auto e = owner->CreateElement(QStringLiteral("PlugInData"));
        e->SetAttribute(QStringLiteral("PlugIn"), QStringLiteral("Quelo4"));
        e->AddTextChild(QStringLiteral("TotalChannels"), QString::number(rows));
        e->AddTextChild(QStringLiteral("Data"), data);
        e->AddTextChild(QStringLiteral("Behaviour"), behaviour);
        return e;
    }
    void PrintReport(const std::shared_ptr<IReport>& report) override {
        report->AddTable(QStringLiteral("<3000|<4000;"), QStringLiteral("Setting|Value;"),
                         QStringLiteral("Rows|%1;Data|%2;").arg(rows).arg(data));
    }
};

class FakeResult : public IResultData, public IResultNotes {
public:
    long status = 0;
    long ticks = 0;
    QString comment;
    // What a run of the behaviour "notes" says of itself, as the plug-in's results do.
    QStringList standstills;
    QStringList demands;

    QStringList ChannelNotes() const override { return {}; }
    QStringList WaitedChannels() const override { return {}; }
    QStringList StandstillNotes() const override { return standstills; }
    QStringList DemandNotes() const override { return demands; }
    QStringList NotJudgedNotes() const override {
        return status == 4
                   ? QStringList{QStringLiteral("Ch 1: Volume not judged: records from 00:01:00 to 00:05:00 "
                                                "were lost at the link: run the test again")}
                   : QStringList();
    }

    QString Comment() const override { return comment; }
    void SetComment(const QString& text) override { comment = text; }
    bool HasDialog() const override { return false; }
    long Status() const override { return status; }
    std::shared_ptr<IMeasurement> Measurement(const Variant&) override { return nullptr; }
    long MeasurementCount() const override { return ticks; }
    HostObjectPtr ServiceRecord() const override { return nullptr; }
    long MTIID() const override { return 0; }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<IXmlElement>& e, const std::shared_ptr<IProgressLog>&) override {
        status = e->GetAttribute(QStringLiteral("Status")).toLong();
        ticks = e->GetAttribute(QStringLiteral("Ticks")).toLong();
        comment = e->GetAttribute(QStringLiteral("Comment"));
    }
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) override {
        if (ticks == 0) return nullptr;
        auto e = owner->CreateElement(QStringLiteral("ResultItem"));
        e->SetAttribute(QStringLiteral("Status"), QString::number(status));
        e->SetAttribute(QStringLiteral("Ticks"), QString::number(ticks));
        if (!comment.isEmpty()) e->SetAttribute(QStringLiteral("Comment"), comment);
        return e;
    }
    void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>&) override {
        if (ticks == 0) return;
        report->AddTable(QStringLiteral("<3000|<4000;"), QStringLiteral("Result|Value;"),
                         QStringLiteral("Ticks|%1;Status|%2;").arg(ticks).arg(status));
    }
};

class FakeTest : public BaseTestElement {
public:
    explicit FakeTest(long testId) {
        Initialize(QStringLiteral("Quelo4"), testId, testId);
        Info()->SetName(testId == 100 ? QStringLiteral("Fake flow") : QStringLiteral("Fake occlusion"),
                        QString());
        SetConfiguration(std::make_shared<FakeConfig>());
        // The occlusion stand-in makes its result object only for a run or a stored result, as
        // the plug-in's elements do.
        if (testId == 100) SetResult(std::make_shared<FakeResult>());
    }

    void Load(const std::shared_ptr<IXmlElement>& element,
              const std::shared_ptr<IProgressLog>& log) override {
        if (element && element->TagName() == QLatin1String("ResultItem") && !Result())
            SetResult(std::make_shared<FakeResult>());
        BaseTestElement::Load(element, log);
    }

    void Perform(const std::shared_ptr<ITestSetup>& setup) override {
        if (!Result()) SetResult(std::make_shared<FakeResult>());
        auto config = std::static_pointer_cast<FakeConfig>(Configuration());
        auto result = std::static_pointer_cast<FakeResult>(Result());
        auto self = std::static_pointer_cast<ITestElement>(shared_from_this());
        QDialog window;
        window.resize(640, 400);
        auto* toolbar = new XTgToolbar(&window);
        toolbar->InitButtons(XTgToolbar::MaskReset, XTgToolbar::StyleCaptions);
        QTimer ticker;
        ticker.setInterval(20);
        const bool untilStop = config->behaviour == QLatin1String("long") ||
                               config->behaviour == QLatin1String("stuck") ||
                               config->behaviour == QLatin1String("heldstop");
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++result->ticks < 5 || untilStop) return;
            ticker.stop();
            result->status = config->behaviour == QLatin1String("fail")         ? 2
                             : config->behaviour == QLatin1String("abort")      ? 3
                             : config->behaviour == QLatin1String("unmeasured") ? 4
                                                                                : 1;
            toolbar->SetRunState(2);
            setup->CommitResult(self);
        });
        int action = 0;
        QObject::connect(toolbar, &XTgToolbar::ButtonClick, [&](TgButton* button, bool) {
            switch (button->ID()) {
            case XTgToolbar::Start:
                // As the test guide window does: running while the start is under way, idle
                // again when the channels could not be started.
                toolbar->SetRunState(1);
                if (config->behaviour == QLatin1String("nostart")) {
                    // The start clears the result before it finds that the channels cannot start.
                    result->ticks = 0;
                    result->status = 0;
                    toolbar->SetRunState(0);
                    return;
                }
                result->ticks = 0;
                result->standstills.clear();
                result->demands.clear();
                if (config->behaviour == QLatin1String("notes")) {
                    result->standstills << QStringLiteral("orvex stood still for 12 s of real time");
                    result->demands << QStringLiteral(
                        "bolus demand to channel 1: given in second 20 of the "
                        "channel, answered by bolus 1, which began in second 20");
                }
                ticker.start();
                break;
            case XTgToolbar::Stop:
                if (config->behaviour == QLatin1String("heldstop")) {
                    // As the test guide window does with a Stop that comes while it collects
                    // records: Stop off at once, the run stopped a while after the click.
                    toolbar->Item(XTgToolbar::Stop)->setEnabled(false);
                    QTimer::singleShot(400, &window, [&] {
                        ticker.stop();
                        result->status = 1;
                        toolbar->SetRunState(2);
                        setup->CommitResult(self);
                    });
                    break;
                }
                if (config->behaviour != QLatin1String("long")) break;
                ticker.stop();
                result->status = 1;
                toolbar->SetRunState(2);
                setup->CommitResult(self);
                break;
            case XTgToolbar::Next:
                action = 0;
                window.accept();
                break;
            case XTgToolbar::Abort:
                action = 2;
                window.reject();
                break;
            default:
                break;
            }
        });
        window.exec();
        setup->SetUserAction(action);
        if (setup->UserAction() == 4) {
            result->status = 3;
            setup->CommitResult(self);
        }
    }
};

class FakePlugIn : public QObject, public IPlugIn {
public:
    QString ID() const override { return QStringLiteral("Quelo4"); }
    QPixmap Icon(long, int, int) const override { return QPixmap(); }
    QString Name() const override { return QStringLiteral("Fake plug-in"); }
    long Flags() const override { return 0; }
    std::shared_ptr<ISetup> Setup() const override { return nullptr; }
    HostObjectPtr ControlPanel() const override { return nullptr; }
    std::shared_ptr<ITestCollection> Tests() override {
        if (!m_tests)
            HostErrorService::RaiseError(QStringLiteral("Quelo4"), 0x8004A229, QStringLiteral("FakePlugIn"),
                                         0);
        return m_tests;
    }
    QString Version() const override { return QStringLiteral("1.0"); }
    HostObjectPtr PlugInMenu() const override { return nullptr; }
    void Initialize(const std::shared_ptr<IProgressLog>&) override {
        m_tests = std::make_shared<TestCollection>();
        m_tests->Add(std::make_shared<FakeTest>(100), nullptr, 1);
        m_tests->Add(std::make_shared<FakeTest>(200), nullptr, 1);
    }
    std::shared_ptr<ITestElement> CreateTest(long testId) override {
        if (!m_tests)
            HostErrorService::RaiseError(QStringLiteral("Quelo4"), 0x8004A229, QStringLiteral("FakePlugIn"),
                                         0);
        if (!m_tests->FindTest(testId))
            HostErrorService::RaiseError(QStringLiteral("Quelo4"), 0x8004A233, QStringLiteral("FakePlugIn"),
                                         0);
        return std::make_shared<FakeTest>(testId);
    }
    HostObjectPtr CreateDUTData() override { return nullptr; }

private:
    std::shared_ptr<TestCollection> m_tests;
};

const ClassRegistration
    registration(QStringLiteral("OrvexQuelo4.CPlugInQuelo4"),
                 ClassFactory::ObjectCreator([] { return std::make_shared<FakePlugIn>(); }));

} // namespace

ORVEX_EXPORT_CLASS_FACTORY
