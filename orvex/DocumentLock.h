#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace orvex::app {

// One run at a time writes a document: a run holds the lock file ".<name>.lock" beside the
// document it will write, from before its first channel starts until its outputs are written.
// The file names the process that holds it; one whose process has gone (a run ended at once by
// a second signal, or killed) is taken over.
class DocumentLock {
public:
    explicit DocumentLock(const QString& document);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // Takes the lock; false with `error` naming the document and the run that holds it (or the
    // system's reason when the lock file cannot be made).
    bool acquire(QString& error);
    void release();
    QString lockPath() const;

    // Removes the lock file of the lock this process holds, and nothing else: for a process that
    // ends at once (safe to call from a signal handler).
    static void removeHeld() noexcept;

private:
    QString m_document;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace orvex::app
