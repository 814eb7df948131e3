#pragma once

#include "core/DownloadCheck.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Runs a download check away from the owner's thread, one at a time: a newer check cancels the one
// running, whose answer is dropped. Progress and the result come as signals on the owner's thread.
class DownloadChecker final : public QObject
{
    Q_OBJECT
public:
    explicit DownloadChecker(QObject *parent = nullptr);
    // Cancels the running check and waits for it.
    ~DownloadChecker() override;

    void start(const DownloadCheckRequest &request);
    void cancel();
    bool isRunning() const { return m_running; }

    // The image as it was when its check began; a result holds only while the file still looks so.
    struct Stamp
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    void finished(const DownloadCheckResult &result, const DownloadChecker::Stamp &stamp);

private:
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<std::atomic<qint64>> m_done;
    std::shared_ptr<std::atomic<qint64>> m_total;
    quint64 m_serial = 0;
    bool m_running = false;
};
