#pragma once

#include <QString>

namespace orvex::app {

// One run at a time writes a document: a run holds the lock file ".<name>.lock" beside the
// document it will write, from before its first channel starts until its outputs are written.
//
// The lock belongs to the real file: a document named through a symbolic link (or a folder that
// is one) is locked where the link leads, so two runs that name one file by two paths meet at one
// lock. The lock is the system's advisory lock on the open lock file (flock), which the system
// lets go when its process ends however it ends; the file names the process that holds it (pid,
// program, host: the format of QLockFile, whose holders take the same system lock). So a lock
// file that no process holds, whatever it says (its run ended at once, was killed, or it is
// empty), is taken over, and said so; only one a live process holds, or one that names a run on
// another machine (whose life this machine cannot see), refuses the run. A lock path that is no
// lock file (a folder, a link) refuses the run with what it is and how to free it.
class DocumentLock {
public:
    explicit DocumentLock(const QString& document);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // Takes the lock; false with `error` naming the document and what holds it: the run (its
    // process and machine) or the file in the way, and how to free it; or the system's reason.
    bool acquire(QString& error);
    void release();
    // The lock file beside the real document.
    QString lockPath() const;
    // The real document the lock is for.
    const QString& document() const { return m_document; }
    // After acquire(): what was taken over ("the lock file ... was left by orvex process 4711 on
    // lab1, which has ended"), else empty.
    const QString& takenOver() const { return m_takenOver; }

    // The file a path names: every link followed (to its end, which need not exist yet), in its
    // folder's real path.
    static QString realPath(const QString& path);

    // Removes the lock file of the lock this process holds, and nothing else: for a process that
    // ends at once (safe to call from a signal handler).
    static void removeHeld() noexcept;

private:
    // The document as the caller named it (absolute), for the messages.
    QString m_named;
    QString m_document;
    QString m_takenOver;
    int m_fd = -1;
};

} // namespace orvex::app
