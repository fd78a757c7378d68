#include "worker_win.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <deque>

namespace selvaro::host::win {

namespace {

// The host's own threads for system calls. Not the global pool: the application's photo and
// catalogue work fills that one, and a tone or the vault must not wait behind it. Each worker
// takes at most one of these threads at a time.
QThreadPool *systemCallThreads()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool; // lives as long as the process
        threads->setMaxThreadCount(4);
        // Idle threads stay, so the thread that started a tone asynchronously is still there
        // while the tone plays.
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return pool;
}

} // namespace

struct SerialWorker::Queue {
    QMutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false; // a pool thread is working through the jobs
};

SerialWorker::SerialWorker() : m_queue(std::make_shared<Queue>())
{}

void SerialWorker::run(std::function<void()> job)
{
    {
        const QMutexLocker lock(&m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
        if (m_queue->draining)
            return;
        m_queue->draining = true;
    }
    systemCallThreads()->start([queue = m_queue] { drain(queue); });
}

void SerialWorker::drain(const std::shared_ptr<Queue> &queue)
{
    for (;;) {
        std::function<void()> job;
        {
            const QMutexLocker lock(&queue->mutex);
            if (queue->jobs.empty()) {
                queue->draining = false;
                return;
            }
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        job();
    }
}

} // namespace selvaro::host::win
