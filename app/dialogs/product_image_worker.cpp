// Compression on a worker thread, apart from the compressor itself so that the fuzz target
// builds the compressor alone.
#include "dialogs/product_image_compression.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace selvaro::inventory {

namespace {

CompressionOutcome compressOutcome(const QByteArray &bytes)
{
    try {
        return {compressProductImage(bytes), {}};
    } catch (const ImageFormatError &error) {
        return {{}, error.message()};
    }
}

} // namespace

QCoro::Task<CompressionOutcome> compressProductImageOnWorker(QByteArray bytes)
{
    QFuture<CompressionOutcome> work = QtConcurrent::run(compressOutcome, bytes);
    const CompressionOutcome outcome = co_await work;
    co_return outcome;
}

} // namespace selvaro::inventory
