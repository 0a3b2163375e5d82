// Writing documents and reports: a write replaces its file only when whole, a failed one leaves
// the file as it was and says why in the system's words, a write through a chain of links lands
// on the file at its end, and the next write removes the new files of writers that were killed.
// The full-disk cases run on a small disk of their own, which only root may mount; elsewhere they
// are skipped.
#include "host/SafeFile.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/Report.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"
#include "tests/support/HostProgram.h"
#include "tests/support/SmallDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvex;
using orvex::test::SmallDisk;
using orvex::test::UnwritableFolder;

namespace {

QByteArray readFile(const QString& path) {
    return orvex::test::fileBytes(path);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(orvex::test::writeFileBytes(path, bytes));
}

// Every name in the folder, hidden ones too: a failed write must leave nothing behind.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

unsigned modeOf(const QString& path) {
    struct stat s {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s.st_mode & 07777;
}

// A document of about `bytes` bytes: one element with a long text.
std::shared_ptr<XmlDocument> documentOf(qsizetype bytes, char fill) {
    auto doc = XmlDocument::create();
    auto root = doc->CreateElement("TestDocument");
    doc->setDocumentElement(root);
    root->AddTextChild("Data", QString(bytes, QLatin1Char(fill)));
    return doc;
}

#define SKIP_WITHOUT(disk)                                                                                   \
    if (!(disk).available()) GTEST_SKIP() << "no disk of its own: " << (disk).reason().toStdString()

} // namespace

TEST(SafeFile, ReplacesTheTargetOnlyWhenWholeAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString target = dir.filePath("doc.xml");
    writeFile(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0640);

    SafeFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.reason().toStdString();
    const QByteArray big(600 * 1024, 'n'); // more than one chunk reaches the disk before the commit
    EXPECT_EQ(file.write(big), big.size());
    EXPECT_EQ(readFile(target), "old") << "the target is untouched until the commit";
    ASSERT_TRUE(file.commit()) << file.reason().toStdString();
    EXPECT_EQ(readFile(target), big);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(namesIn(dir.path()), QStringList{"doc.xml"});

    // A new target gets what any new file gets; a write that is dropped leaves nothing.
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    QString reason;
    ASSERT_TRUE(SafeFile::canWrite(dir.filePath("new.xml"), reason));
    {
        SafeFile fresh(dir.filePath("new.xml"));
        ASSERT_TRUE(fresh.open());
        fresh.write("x");
        ASSERT_TRUE(fresh.commit());
    }
    EXPECT_EQ(modeOf(dir.filePath("new.xml")), 0666u & ~mask);
    {
        SafeFile dropped(dir.filePath("dropped.xml"));
        ASSERT_TRUE(dropped.open());
        dropped.write("x");
    }
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"doc.xml", "new.xml"}));

    // A link is written through: it stays a link to the new text.
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.xml")));
    {
        SafeFile linked(dir.filePath("link.xml"));
        ASSERT_TRUE(linked.open());
        linked.write("through");
        ASSERT_TRUE(linked.commit());
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("link.xml")).isSymLink());
    EXPECT_EQ(readFile(target), "through");

    // A name near the longest a folder takes leaves room for the new file's own.
    const QString longest = dir.filePath(QString(250, QLatin1Char('n')) + ".xml");
    {
        SafeFile named(longest);
        ASSERT_TRUE(named.open()) << named.reason().toStdString();
        named.write("long");
        ASSERT_TRUE(named.commit()) << named.reason().toStdString();
    }
    EXPECT_EQ(readFile(longest), "long");
}

TEST(SafeFile, SaysWhyAPlaceCannotTakeTheFile) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    // A named pipe is never replaced by a file (its size is 0, as a new file's).
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0666), 0);
    const struct {
        QString target;
        const char* reason;
    } cases[] = {
        {dir.filePath("missing/doc.xml"), "No such file or directory"},
        {dir.filePath("folder"), "Is a directory"},
        {dir.filePath("pipe"), "it is a named pipe (FIFO), and only a regular file is replaced by a written file"},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_FALSE(SafeFile::canWrite(c.target, reason)) << c.target.toStdString();
        EXPECT_EQ(reason, QLatin1String(c.reason)) << c.target.toStdString();
        SafeFile file(c.target);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.reason(), QLatin1String(c.reason));
    }
    struct stat pipe {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath("pipe")).constData(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    // Nothing was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name),
              QStringList({"folder", "pipe"}));

    UnwritableFolder unwritable;
    if (!unwritable.reason().isEmpty()) GTEST_SKIP() << unwritable.reason().toStdString();
    QString reason;
    EXPECT_FALSE(SafeFile::canWrite(unwritable.path() + "/doc.xml", reason));
    EXPECT_TRUE(reason == "Read-only file system" || reason == "Permission denied") << reason.toStdString();
}

// A document saved over on a disk that fills up during the save: the save fails with the system's
// reason, the document is still the old one and opens, and nothing is left beside it.
TEST(SafeFile, ADocumentSavedOverOnAFullDiskStaysAsItWas) {
    SmallDisk disk;
    SKIP_WITHOUT(disk);
    const QString path = disk.filePath("doc.xml");
    documentOf(20 * 1024, 'a')->save(path);
    const QByteArray before = readFile(path);
    ASSERT_GT(before.size(), 20 * 1024);
    ASSERT_TRUE(disk.fill(8 * 1024));

    try {
        documentOf(40 * 1024, 'b')->save(path);
        FAIL() << "the save did not fail";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), hosterr::XmlFileError);
        ASSERT_EQ(e.parameters().size(), 2);
        EXPECT_EQ(e.parameters().at(0), path);
        EXPECT_EQ(e.parameters().at(1), "No space left on device");
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(XmlDocument::load(path)->documentElement()->FindChild("Data")->Text().size(), 20 * 1024);
    EXPECT_EQ(namesIn(disk.path()), (QStringList{"doc.xml", "filler"}));
    // The space the failed save took is free again.
    EXPECT_GE(disk.freeBytes(), 4 * 1024);
}

// A report that does not fit: finish() fails with the reason and no PDF, not even a part of one,
// shows under the report's name; an older report there stays.
TEST(SafeFile, AReportOnAFullDiskIsNotLeftHalfWritten) {
    SmallDisk disk;
    SKIP_WITHOUT(disk);
    const QString path = disk.filePath("report.pdf");
    writeFile(path, "%PDF older report");
    ASSERT_TRUE(disk.fill(2 * 1024));
    {
        Report report(path, 8, 0);
        for (int i = 0; i < 40; ++i)
            report.AddTable("<3000|<4000;", "Setting|Value;",
                            QString("Row %1|%2;").arg(i).arg(QString(60, 'v')));
        EXPECT_FALSE(report.finish());
        EXPECT_EQ(report.failure(), "No space left on device");
    }
    EXPECT_EQ(readFile(path), "%PDF older report");
    EXPECT_EQ(namesIn(disk.path()), (QStringList{"filler", "report.pdf"}));

    // Where it cannot even begin, the report is refused with the reason.
    UnwritableFolder unwritable;
    try {
        Report report(unwritable.path() + "/report.pdf");
        FAIL() << "the report began";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), hosterr::ReportFileError);
        ASSERT_EQ(e.parameters().size(), 2);
        EXPECT_EQ(e.parameters().at(1), "Read-only file system");
    }
}

// A write through a chain of links replaces the file at its end, never a link along the way.
TEST(SafeFile, WritesThroughAChainOfLinksToItsEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("real.xml"), "old");
    ASSERT_TRUE(QFile::link("real.xml", dir.filePath("middle.xml")));
    ASSERT_TRUE(QFile::link("middle.xml", dir.filePath("first.xml")));
    EXPECT_EQ(SafeFile::targetOf(dir.filePath("first.xml")), dir.filePath("real.xml"));
    SafeFile file(dir.filePath("first.xml"));
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("new"), 3);
    ASSERT_TRUE(file.commit()) << file.reason().toStdString();
    EXPECT_EQ(readFile(dir.filePath("real.xml")), "new");
    EXPECT_TRUE(QFileInfo(dir.filePath("middle.xml")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("first.xml")).isSymLink());
}

// A link's ".." is taken as the system takes it: in the real folder the link leads to, never by
// removing a name from the text. Each form writes the file the system reaches through it and
// leaves the file the spelling suggests as it was.
TEST(SafeFile, ResolvesEachStepOfALinkInTheRealFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = QFileInfo(tmp.path()).canonicalFilePath();
    const auto at = [&](const QString& name) { return d + QLatin1Char('/') + name; };
    const auto link = [&](const QString& text, const QString& name) {
        ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at(name)).constData()), 0)
            << name.toStdString();
    };
    ASSERT_TRUE(QDir().mkpath(at("real/sub")));
    ASSERT_TRUE(QDir().mkpath(at("x/y")));
    link("real/sub", "alias");
    link("x/y", "deep");
    link("../doc.xml", "real/sub/cur.xml");
    link("deep/../r.pdf", "u.pdf");
    link(at("alias/../doc.xml"), "absolute.xml");
    link("alias/cur.xml", "chain.xml");
    const struct {
        const char* path;
        QString written; // empty: the write fails as the system's open does
    } cases[] = {
        {"alias/cur.xml", at("real/doc.xml")},
        {"u.pdf", at("x/r.pdf")},
        {"alias/../doc.xml", at("real/doc.xml")},
        {"absolute.xml", at("real/doc.xml")},
        {"chain.xml", at("real/doc.xml")},
        {"alias/../sub/../../doc.xml", at("doc.xml")},
        {"alias/./../sub/cur.xml", at("real/doc.xml")},
        {"deep/../../r.pdf", at("r.pdf")},
        {"nowhere/../doc.xml", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* name : {"doc.xml", "real/doc.xml", "r.pdf", "x/r.pdf"}) {
            QFile::remove(at(name));
            writeFile(at(name), "old");
        }
        SafeFile file(at(c.path));
        if (c.written.isEmpty()) {
            EXPECT_EQ(file.target(), at(c.path));
            EXPECT_FALSE(file.open());
            continue;
        }
        EXPECT_EQ(file.target(), c.written);
        ASSERT_TRUE(file.open()) << file.reason().toStdString();
        ASSERT_EQ(file.write("new"), 3);
        ASSERT_TRUE(file.commit()) << file.reason().toStdString();
        for (const char* name : {"doc.xml", "real/doc.xml", "r.pdf", "x/r.pdf"})
            EXPECT_EQ(readFile(at(name)), at(name) == c.written ? "new" : "old") << name;
    }
    // Relative to the working folder, spelt the same way.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(d));
    EXPECT_EQ(SafeFile::targetOf("alias/cur.xml"), at("real/doc.xml"));
    EXPECT_EQ(SafeFile::entryOf("alias/../u.pdf"), at("real/u.pdf"));
    EXPECT_EQ(SafeFile::absolute("alias/../u.pdf"), at("alias/../u.pdf"));
    QDir::setCurrent(before);
}

// The new files of writers killed as they wrote (kill -9 in the save) stay beside the document
// for good unless someone removes them: the next write of the document does, and only those.
// A live writer's file (held), a file made a moment ago, and every other name stay.
TEST(SafeFile, TheNextWriteRemovesTheNewFilesOfKilledWriters) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("A.xml");
    writeFile(target, "document");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
    const auto make = [&](const QString& name, bool aged) {
        writeFile(dir.filePath(name), "");
        QFile f(dir.filePath(name));
        if (aged) {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    const struct {
        const char* name;
        bool aged;
        bool removed;
    } cases[] = {
        {".A.xml.XFa10v", true, true},   // a killed writer's, empty
        {".A.xml.q9Zr2B", true, true},   // another one
        {".A.xml.Young1", false, false}, // made a moment ago: its writer may not hold it yet
        {".A.xml.lock", true, false},    // the document's lock
        {".A.xml.abc", true, false},     // not a writer's name
        {".A.xml.XFa10v7", true, false}, // nor this
        {".B.xml.XFa10v", true, false},  // another document's
        {"A.xml.XFa10v", true, false},   // not hidden
        {".A.xml.Held01", true, false},  // a live writer's: held
    };
    for (const auto& c : cases)
        make(QString::fromLatin1(c.name), c.aged);
    const QByteArray held = QFile::encodeName(dir.filePath(".A.xml.Held01"));
    const int holder = ::open(held.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    SafeFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("saved"), 5);
    ASSERT_TRUE(file.commit()) << file.reason().toStdString();
    ::close(holder);
    EXPECT_EQ(readFile(target), "saved");
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
}
