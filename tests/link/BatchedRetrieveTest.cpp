// A port's channels retrieved in one round trip: the lines come back channel after channel, and
// a channel whose call fails costs no other channel its lines (the server has let them go). The
// questions of a result pass sent together are answered as the single calls answer them.
#include "link/client/CQuelo4Channel.h"
#include "link/client/LinkBus.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace OrvexQueloLink;

namespace {

// A stand-in port object on a connection of its own, answered in a thread of its own, so that
// the test's blocking calls go over the bus as a client's do.
class FakePort : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brenk.OrvexQueloLink.CQuelo4Channel")
    Q_PROPERTY(int Status READ Status)
public:
    QList<int> failing;
    QList<int> asked;
    int queued = 0;
    int status = 0;
    int Status() const { return status; }
public slots:
    int MsgColl() { return queued; }
    QStringList RetrieveData(int channel) {
        asked.append(channel);
        if (failing.contains(channel)) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("channel %1 failed").arg(channel));
            return {};
        }
        return {QStringLiteral("%1a").arg(channel), QStringLiteral("%1b").arg(channel)};
    }
};

class BatchedRetrieve : public ::testing::Test {
protected:
    void SetUp() override {
        m_thread.start();
        m_port = new FakePort;
        m_port->moveToThread(&m_thread);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-port")));
        ASSERT_TRUE(m_connection->isConnected());
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/CQuelo4Channel/1"), m_port,
                                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        m_proxy = std::make_shared<CQuelo4Channel>(m_connection->baseService(), QStringLiteral("/CQuelo4Channel/1"));
    }
    void TearDown() override {
        m_proxy.reset();
        m_connection->unregisterObject(QStringLiteral("/CQuelo4Channel/1"));
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-port"));
        m_thread.quit();
        m_thread.wait();
        delete m_port;
    }

    QThread m_thread;
    FakePort* m_port = nullptr;
    std::unique_ptr<QDBusConnection> m_connection;
    std::shared_ptr<CQuelo4Channel> m_proxy;
};

TEST_F(BatchedRetrieve, LinesComeChannelAfterChannel) {
    std::exception_ptr failure;
    const QStringList lines = m_proxy->retrieveEach({3, 1, 4}, failure);
    EXPECT_FALSE(failure);
    EXPECT_EQ(lines, QStringList({"3a", "3b", "1a", "1b", "4a", "4b"}));
    EXPECT_EQ(m_port->asked, QList<int>({3, 1, 4}));
    // The single call gives the same lines as its channel's part of the batch.
    EXPECT_EQ(m_proxy->retrieve(4), QStringList({"4a", "4b"}));
}

TEST_F(BatchedRetrieve, AFailedChannelCostsTheOthersNothing) {
    m_port->failing = {2};
    std::exception_ptr failure;
    const QStringList lines = m_proxy->retrieveEach({1, 2, 3, 4}, failure);
    EXPECT_EQ(lines, QStringList({"1a", "1b", "3a", "3b", "4a", "4b"}));
    ASSERT_TRUE(failure);
    EXPECT_ANY_THROW(std::rethrow_exception(failure));
    EXPECT_EQ(m_port->asked, QList<int>({1, 2, 3, 4}));
}

TEST_F(BatchedRetrieve, QuestionsSentTogetherAnswerAsSingleCalls) {
    const struct {
        int queued;
        int status;
        std::optional<int32_t> count;
    } cases[] = {
        {3, ecsOK, 3},
        {0, ecsErrorReadingPort, 0},
        {-1, ecsOK, std::nullopt}, // no queue: the port's last user closed it
    };
    for (const auto& c : cases) {
        m_port->queued = c.queued;
        m_port->status = c.status;
        QDBusPendingCall queued = m_proxy->askMsgColl();
        QDBusPendingCall status = m_proxy->askStatus();
        QList<QDBusPendingCall> lines = m_proxy->askRetrieve({2, 1});
        // Taken in any order once all have been sent.
        std::exception_ptr failure;
        EXPECT_EQ(CQuelo4Channel::retrieved(lines, failure), QStringList({"2a", "2b", "1a", "1b"}));
        EXPECT_FALSE(failure);
        EXPECT_EQ(CQuelo4Channel::Status(status), c.status);
        EXPECT_EQ(CQuelo4Channel::MsgColl(queued), c.count);
        EXPECT_EQ(m_proxy->MsgColl(), c.count);
        EXPECT_EQ(m_proxy->Status(), c.status);
    }
}

TEST_F(BatchedRetrieve, AGoneServerFailsEveryQuestion) {
    auto gone = std::make_shared<CQuelo4Channel>(QStringLiteral(":1.999999"), QStringLiteral("/CQuelo4Channel/1"));
    QDBusPendingCall queued = gone->askMsgColl();
    QDBusPendingCall status = gone->askStatus();
    EXPECT_ANY_THROW(CQuelo4Channel::MsgColl(queued));
    EXPECT_ANY_THROW(CQuelo4Channel::Status(status));
}

TEST_F(BatchedRetrieve, AGoneServerFailsEveryChannel) {
    auto gone = std::make_shared<CQuelo4Channel>(QStringLiteral(":1.999999"), QStringLiteral("/CQuelo4Channel/1"));
    std::exception_ptr failure;
    EXPECT_TRUE(gone->retrieveEach({1, 2}, failure).isEmpty());
    EXPECT_TRUE(failure);
}

} // namespace

#include "BatchedRetrieveTest.moc"
