#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace orvex {

// A file written so that a failure never damages what was there. The bytes go to a new file in
// the target's folder (so on the same file system), which on commit() is flushed, synced to the
// disk and then renamed over the target in one step; the folder is synced after it. Until then
// the target is untouched, and a write that fails (a full disk, a folder that cannot be written)
// removes the new file again and keeps the system's reason ("No space left on device").
//
// The new file takes the target's permissions (and owner, where the process may set it); a new
// target gets the usual permissions of a new file. A target that is a symbolic link is written
// through the link (through a chain of links, to its end). A target that exists but may not be
// written is refused, as it would be if it were written in place.
class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString& target);
    // Removes the new file unless it was committed.
    ~SafeFile() override;

    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Creates the new file beside the target (write only; other modes are refused). False, with
    // reason(), when it cannot be made.
    bool open(OpenMode mode = WriteOnly) override;
    // Puts the written bytes in the target's place; false, with reason(), when any step failed,
    // and then the target is as it was and the new file is gone.
    bool commit();
    // Drops what was written: the new file is removed and the target stays as it was.
    void cancel();
    // Without a commit the same as cancel().
    void close() override;
    bool isSequential() const override { return true; }

    // The path the bytes will take: the target, or what the link at the target points to.
    const QString& target() const { return m_target; }
    // The file a write to `path` replaces: the path itself, or, where a symbolic link stands at
    // it, the file at the end of its chain of links; resolved as the system resolves it, in the
    // real folders (a ".." after a link to a folder leaves the folder the link leads to).
    static QString targetOf(const QString& path);
    // The folder entry `path` names: its folder resolved as the system resolves it (every link
    // followed, ".." taken in the real folder), its last name as it stands, a link or not.
    static QString entryOf(const QString& path);
    // `path` made absolute against the working folder, spelt as given: nothing is removed as
    // text, since "link/.." need not be the folder the text suggests.
    static QString absolute(const QString& path);
    // The system's reason for the first failure; empty while there was none.
    const QString& reason() const { return m_reason; }

    // Whether a file can be written to `target` now: the folder takes a new file (one is made
    // and removed again), and the target is not a folder or a file that may not be written.
    // False with the system's reason.
    static bool canWrite(const QString& target, QString& reason);

    // Removes the new files of every SafeFile not yet committed or cancelled, and nothing else:
    // for a process that ends at once (from a signal handler, where it is safe to call), so that
    // no half-written hidden file stays beside a target.
    static void removeUnfinished() noexcept;

    // Removes the new files that writers of `target` which were killed as they wrote (kill -9, a
    // power loss) left beside it: hidden files of the target's name and marks that no live
    // writer holds, of this user, a few seconds old at the least. Every open() does so for its
    // target. The number removed.
    static int removeLeftovers(const QString& target);
    // A new file is older than this before it can be taken for a dead writer's.
    static constexpr int kLeftoverAgeSeconds = 2;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    // A new file's name: the stem, and this many letters and digits.
    static constexpr int kNewFileMarks = 6;
    static QString newFileStem(const QString& target);
    // The folder part of an absolute path, as spelt.
    static QString folderOf(const QString& path);
    bool createTemporary();
    bool flushBuffer();
    bool fail(int error);
    bool fail(const QString& reason);
    void removeTemporary();

    QString m_target;
    QByteArray m_temporary; // the new file's path, while it exists
    int m_slot = -1;        // its entry among the files removeUnfinished() removes
    int m_fd = -1;
    QByteArray m_buffer;
    QString m_reason;
};

} // namespace orvex
