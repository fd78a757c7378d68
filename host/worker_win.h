#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace selvaro::host::win {

// Runs blocking system calls away from the window's thread, one after another in the order
// they were given, on a thread of the host's own pool. Giving a job never waits. The queue lives
// as long as a job of it is waiting or running, so a job may outlive the worker's owner: it
// must touch only what it was handed.
class SerialWorker
{
public:
    SerialWorker();
    void run(std::function<void()> job);

private:
    struct Queue;
    // Runs the jobs until none is left; the next job given then starts a new drain.
    static void drain(const std::shared_ptr<Queue> &queue);

    std::shared_ptr<Queue> m_queue;
};

// Runs work() on the worker, then answer(result) on the thread that called this, through that
// thread's event loop: later, never from inside this call, and also when whoever asked is gone
// by then (answer decides what that means).
template<typename Work, typename Answer>
void runThenAnswer(SerialWorker &worker, Work work, Answer answer)
{
    // Belongs to the calling thread; it goes with the answer it carried.
    auto *receiver = new QObject;
    worker.run([receiver, work = std::move(work), answer = std::move(answer)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            receiver,
            [receiver, answer = std::move(answer), result = std::move(result)]() mutable {
                answer(std::move(result));
                delete receiver;
            },
            Qt::QueuedConnection);
    });
}

} // namespace selvaro::host::win
