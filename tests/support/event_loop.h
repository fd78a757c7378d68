#pragma once

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace selvaro::test {

// Runs the event loop until done() holds or the deadline passes; answers done().
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Runs the event loop for the given time.
void spin(std::chrono::milliseconds duration);

} // namespace selvaro::test
