/*
 * Runs DownloadCheck::run on a pool of two threads and reports on the owner's thread. Each start()
 * cancels the previous check, raises a serial number and makes fresh shared flags and counters, so
 * a worker that is still ending writes only into its own. A timer reads the counters, and the
 * result is emitted with the image's stamp only while its serial is current and the check was not
 * cancelled.
 */
#include "core/DownloadChecker.h"

#include "core/OffThread.h"

#include <QFileInfo>
#include <QTimer>

namespace {
// This is the timer's period, so progress comes at most five times a second.
constexpr int ProgressEveryMs = 200;
}

DownloadChecker::DownloadChecker(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(2); // a cancelled check may still be ending beside the new one
}

DownloadChecker::~DownloadChecker()
{
    // Cancel first so the worker can stop early, then block until the pool's threads are done.
    cancel();
    m_pool.waitForDone();
}

DownloadChecker::Stamp DownloadChecker::stampOf(const QString &path)
{
    const QFileInfo info(path);
    // A missing file gets size -1, so a file that appears later no longer equals the stamp.
    return {info.absoluteFilePath(), info.exists() ? info.size() : -1, info.lastModified()};
}

void DownloadChecker::cancel()
{
    // m_cancel is null before the first start(). Clearing m_running also makes the timer and the
    // finish handler drop any late report.
    if (m_cancel)
        *m_cancel = true;
    m_running = false;
}

void DownloadChecker::start(const DownloadCheckRequest &request)
{
    cancel();
    // The timer and the finish handler compare this number with m_serial, and a newer start()
    // makes the comparison fail.
    const quint64 serial = ++m_serial;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_done = std::make_shared<std::atomic<qint64>>(0);
    m_total = std::make_shared<std::atomic<qint64>>(0);
    m_running = true;
    const Stamp stamp = stampOf(request.imagePath);
    // The worker only counts; a timer of this thread tells, so that a fast disk cannot flood the window.
    auto *timer = new QTimer(this);
    timer->setInterval(ProgressEveryMs);
    connect(timer, &QTimer::timeout, this, [this, serial, done = m_done, total = m_total] {
        if (serial == m_serial && m_running && total->load() > 0)
            Q_EMIT progress(done->load(), total->load());
    });
    timer->start();
    OffThread(
        m_pool, this,
        [request, cancel = m_cancel, done = m_done, total = m_total] {
            // Relaxed stores are enough because the timer only reads the two numbers; it may see
            // them a moment out of step.
            return DownloadCheck::run(request, *cancel, [&](int64_t d, int64_t t) {
                done->store(d, std::memory_order_relaxed);
                total->store(t, std::memory_order_relaxed);
            });
        },
        [this, serial, stamp, timer](const DownloadCheckResult &result) {
            // The timer goes whether or not the result is used, so an overtaken check stops
            // ticking.
            timer->deleteLater();
            if (serial != m_serial || !m_running)
                return; // overtaken or cancelled: nobody waits for it
            m_running = false;
            Q_EMIT finished(result, stamp);
        });
}
