// The document lock of `orvex run`: it belongs to the real file, whatever links lead there; a
// lock file no live process holds is taken over whatever it says; what is in the lock's place
// and is no lock refuses the run with what it is and how to free it, never "held by another run".
#include "orvex/DocumentLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using orvex::app::DocumentLock;

namespace {

bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

class DocumentLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        real = dir.filePath("L.xml");
        ASSERT_TRUE(writeText(real, "<document/>"));
    }
    QString lockOfReal() const { return dir.filePath(".L.xml.lock"); }

    QTemporaryDir dir;
    QString real;
};

// A run on a link and a run on the file it leads to meet at one lock, beside the real file:
// through a link to the file, a chain of links, a link to its folder, a relative link.
TEST_F(DocumentLockTest, LinksToTheDocumentMeetAtTheLockOfTheRealFile) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(real, dir.filePath("L-link.xml")));
    ASSERT_TRUE(QFile::link(dir.filePath("L-link.xml"), dir.filePath("elsewhere/L-chain.xml")));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("elsewhere/folder")));
    ASSERT_EQ(::symlink("../L.xml", QFile::encodeName(dir.filePath("elsewhere/L-relative.xml")).constData()),
              0);
    const QString canonical = QFileInfo(real).canonicalFilePath();

    DocumentLock held(real);
    QString error;
    ASSERT_TRUE(held.acquire(error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(lockOfReal()));
    for (const char* name :
         {"L-link.xml", "elsewhere/L-chain.xml", "elsewhere/folder/L.xml", "elsewhere/L-relative.xml"}) {
        SCOPED_TRACE(name);
        DocumentLock other(dir.filePath(name));
        EXPECT_EQ(other.document(), canonical);
        EXPECT_EQ(QFileInfo(other.lockPath()).absolutePath(), QFileInfo(canonical).absolutePath());
        QString refused;
        EXPECT_FALSE(other.acquire(refused));
        EXPECT_TRUE(
            refused.contains(dir.filePath(name) + " (the file " + canonical + ") is held by another run"))
            << refused.toStdString();
        EXPECT_TRUE(
            refused.contains(QStringLiteral(" process %1 on ").arg(QCoreApplication::applicationPid())))
            << refused.toStdString();
    }
    // Nothing was made beside the links.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".L-link.xml.lock")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere/.L-chain.xml.lock")));

    // A link to a document not written yet (a new output) is locked where it will be written.
    ASSERT_TRUE(QFile::link(dir.filePath("new.xml"), dir.filePath("new-link.xml")));
    DocumentLock ahead(dir.filePath("new-link.xml"));
    EXPECT_EQ(ahead.lockPath(), QDir(QFileInfo(canonical).absolutePath()).filePath(".new.xml.lock"));

    // Let go, the lock file goes, and the document is free through any of its names.
    held.release();
    EXPECT_FALSE(QFileInfo::exists(lockOfReal()));
    DocumentLock again(dir.filePath("L-link.xml"));
    EXPECT_TRUE(again.acquire(error)) << error.toStdString();
    EXPECT_TRUE(again.takenOver().isEmpty()) << again.takenOver().toStdString();
}

// A link whose text climbs out of a linked folder ("..") leads where the system takes it, and the
// lock is taken there: beside the file a run through the link writes, so that a run in place on
// that file is refused, and nothing is made beside the file the spelling suggests.
TEST_F(DocumentLockTest, ALinkThroughALinkedFolderIsLockedWhereTheSystemLeads) {
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(d + "/real/sub"));
    ASSERT_TRUE(writeText(d + "/real/L.xml", "<document/>"));
    ASSERT_EQ(::symlink("real/sub", QFile::encodeName(d + "/alias").constData()), 0);
    ASSERT_EQ(::symlink("../L.xml", QFile::encodeName(d + "/real/sub/cur.xml").constData()), 0);
    for (const char* name : {"alias/cur.xml", "alias/../L.xml"}) {
        SCOPED_TRACE(name);
        DocumentLock through(d + "/" + name);
        EXPECT_EQ(through.document(), d + "/real/L.xml");
        EXPECT_EQ(through.lockPath(), d + "/real/.L.xml.lock");
        QString error;
        ASSERT_TRUE(through.acquire(error)) << error.toStdString();
        DocumentLock inPlace(d + "/real/L.xml");
        EXPECT_FALSE(inPlace.acquire(error));
        EXPECT_TRUE(error.contains("is held by another run")) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lockOfReal()));
    }
}

// Lock files that no live process holds: left by a run that was killed, left empty by one killed
// as it made it, or written by something else. The run takes each over and says so, and says
// "has ended" only of a holder whose process is gone.
TEST_F(DocumentLockTest, ALockFileNoLiveProcessHoldsIsTakenOver) {
    const QByteArray thisHost = QSysInfo::machineHostName().toUtf8();
    const struct {
        const char* name;
        QByteArray contents;
        QByteArray said;
    } cases[] = {
        {"empty", "", "named no run"},
        {"not a lock's text", "garbage\n", "named no run"},
        {"a run that has ended", "999999999\nOrvex\n" + thisHost + "\n",
         "was left by Orvex process 999999999 on "},
        {"this machine's run without a host", "999999999\nOrvex\n", "was left by Orvex process 999999999"},
        {"the process of its number ended", "999999999\nOrvex\n" + thisHost + "\n", ", which has ended; "},
        // A process of the number runs (the first process, here): it never held this lock, and
        // has not ended.
        {"a process of its number runs", "1\nOrvex\n" + thisHost + "\n",
         "was left by Orvex process 1 on " + thisHost +
             ", which holds it no more (a process 1 runs, but it is no run on this document); this run "
             "takes it over"},
        {"this process's own number", QByteArray::number(QCoreApplication::applicationPid()) + "\nOrvex\n",
         "which holds it no more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(lockOfReal(), c.contents));
        DocumentLock lock(real);
        QString error;
        ASSERT_TRUE(lock.acquire(error)) << error.toStdString();
        EXPECT_TRUE(lock.takenOver().contains(lockOfReal())) << lock.takenOver().toStdString();
        EXPECT_TRUE(lock.takenOver().contains(QString::fromUtf8(c.said))) << lock.takenOver().toStdString();
        // It now names this process, as a run's lock does.
        QFile f(lockOfReal());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
    }
}

// What stands in the lock's place and is no lock a run can take: refused with what it is and how
// to free the document, never as a run that holds it.
TEST_F(DocumentLockTest, WhatIsNoLockIsNamedWithHowToFreeIt) {
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* said;
    } cases[] = {
        {"a folder", [](const QString& p) { return QDir().mkpath(p); },
         "is a folder, not a lock file; no run holds L.xml "
         "through it; remove it, or give this run --out DIR"},
        {"a folder with files", [](const QString& p) { return QDir().mkpath(p + "/inside"); },
         "is a folder, not a lock file"},
        {"a link", [](const QString& p) { return QFile::link("/dev/null", p); },
         "is a symbolic link, not a lock file; no run holds L.xml through it; remove it"},
        {"a dangling link", [](const QString& p) { return QFile::link("/nonexistent/x", p); },
         "is a symbolic link, not a lock file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(lockOfReal()));
        DocumentLock lock(real);
        QString error;
        EXPECT_FALSE(lock.acquire(error));
        EXPECT_TRUE(error.contains(QFileInfo(real).canonicalFilePath() +
                                   " cannot be locked for the run: its lock file " + lockOfReal() + " "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        EXPECT_FALSE(error.contains("held by another run")) << error.toStdString();
        // Left as it was.
        EXPECT_TRUE(QFileInfo(lockOfReal()).isSymLink() || QFileInfo(lockOfReal()).isDir());
        if (QFileInfo(lockOfReal()).isSymLink())
            QFile::remove(lockOfReal());
        else
            QDir(lockOfReal()).removeRecursively();
    }
}

// A lock a live process holds refuses the run with that process named: a run of this program,
// the earlier program's QLockFile (both take the same system lock), a process that holds it and
// does not name itself, and a run on another machine whose lock file the network shares (its life
// cannot be seen from here).
TEST_F(DocumentLockTest, ALockALiveRunHoldsRefusesTheRunNamingIt) {
    QString error;
    {
        QLockFile earlier(lockOfReal());
        earlier.setStaleLockTime(0);
        ASSERT_TRUE(earlier.tryLock(0));
        DocumentLock lock(real);
        EXPECT_FALSE(lock.acquire(error));
        EXPECT_TRUE(error.contains(" is held by another run (")) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral(" process %1 on ").arg(QCoreApplication::applicationPid())))
            << error.toStdString();
        EXPECT_TRUE(error.contains("wait for that run to end, or give this one --out DIR"))
            << error.toStdString();
    }
    {
        // Held, and naming nobody: a process that is not a run has it (a run names itself the
        // moment it has made the file).
        ASSERT_TRUE(writeText(lockOfReal(), ""));
        const int fd = ::open(QFile::encodeName(lockOfReal()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        DocumentLock lock(real);
        EXPECT_FALSE(lock.acquire(error));
        ::close(fd);
        EXPECT_TRUE(error.contains("its lock file " + lockOfReal() +
                                   " is held by a process that does not name itself"))
            << error.toStdString();
        EXPECT_FALSE(error.contains("held by another run")) << error.toStdString();
    }
    ASSERT_TRUE(writeText(lockOfReal(), "4711\nOrvex\nlab-pc-elsewhere\n"));
    DocumentLock remote(real);
    EXPECT_FALSE(remote.acquire(error));
    EXPECT_TRUE(error.contains("held by another run (Orvex process 4711 on lab-pc-elsewhere, since "))
        << error.toStdString();
    EXPECT_TRUE(error.contains("if no run on lab-pc-elsewhere has it, remove " + lockOfReal()))
        << error.toStdString();
}

} // namespace
