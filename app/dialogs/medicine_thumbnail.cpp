#include "dialogs/medicine_thumbnail.h"

#include "api/http_transport.h"
#include "common/deployment_settings.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "rules/image_decode.h"
#include "rules/medicine_photo_rules.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFile>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxFailedKeys = 4096;
constexpr qint64 kMaxPhotoDownloadBytes = 4 * 1024 * 1024;

QString cacheKey(const QString &source, int size, MedicineImageCache::Fit fit)
{
    return source + u'#' + QString::number(size) +
           (fit == MedicineImageCache::Fit::Cover ? u'c' : u'f');
}

// Decodes at the size it is drawn: for Cover the shorter side becomes `size` and the centre
// square is kept; for Contain the width becomes `size` (never enlarged).
QImage decodeAtSize(const QByteArray &bytes, int size, MedicineImageCache::Fit fit)
{
    QImage image = decodeScaled(bytes, [size, fit](QSize stored) {
        if (fit == MedicineImageCache::Fit::Cover) {
            const double scale = double(size) / std::min(stored.width(), stored.height());
            if (scale < 1.0)
                return QSize(std::max(1, int(std::lround(stored.width() * scale))),
                             std::max(1, int(std::lround(stored.height() * scale))));
        } else if (stored.width() > size) {
            return QSize(size, std::max(1, int(std::lround(stored.height() * double(size) /
                                                              stored.width()))));
        }
        return stored;
    });
    if (image.isNull())
        return {};
    if (fit == MedicineImageCache::Fit::Cover) {
        const int side = std::min(image.width(), image.height());
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

MedicineImageCache::MedicineImageCache(qsizetype capacityBytes, QObject *parent)
    : QObject(parent), m_images(capacityBytes)
{}

namespace {
MedicineImageCache *sharedCache = nullptr;
} // namespace

MedicineImageCache &MedicineImageCache::shared()
{
    // Created on first use, on the UI thread, and kept for the process.
    if (!sharedCache)
        sharedCache = new MedicineImageCache();
    return *sharedCache;
}

void MedicineImageCache::configure(const DeploymentSettings &settings)
{
    m_storageHost = settings.storageHost;
    if (m_caFile != settings.caFile)
        m_sslReady = false;
    m_caFile = settings.caFile;
}

QImage MedicineImageCache::photo(const QString &address, int size, Fit fit, State *state)
{
    if (!isValidStoragePhotoUrl(address, m_storageHost)) {
        if (state)
            *state = State::Failed;
        return {};
    }
    return _request(address, true, size, fit, state);
}

QImage MedicineImageCache::asset(const QString &path, int size, Fit fit, State *state)
{
    return _request(path, false, size, fit, state);
}

QImage MedicineImageCache::_request(const QString &source, bool network, int size, Fit fit,
                                    State *state)
{
    const QString key = cacheKey(source, size, fit);
    const auto say = [state](State s) {
        if (state)
            *state = s;
    };
    if (QImage *image = m_images.object(key)) {
        say(State::Ready);
        return *image;
    }
    if (m_failed.contains(key)) {
        say(State::Failed);
        return {};
    }
    say(State::Loading);
    if (m_loading.contains(key))
        return {};
    m_loading.insert(key);
    ++m_inFlight;

    if (!network) {
        // Resource files are read on the worker too: the GUI thread never decodes.
        _decode(key, {}, source, size, fit);
        return {};
    }

    if (!m_sslReady) {
        m_sslConfiguration = api::HttpTransport::makeSslConfiguration(m_caFile);
        m_sslReady = true;
    }
    QNetworkRequest request{QUrl(source)};
    request.setSslConfiguration(m_sslConfiguration);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(Timings::production().photoDownloadTimeout.count()));
    QNetworkReply *reply = m_network.get(request);
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPhotoDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, size, fit, generation] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray bytes;
        if (reply->error() == QNetworkReply::NoError && status == 200)
            bytes = reply->readAll();
        if (generation != m_generation)
            return;
        if (bytes.isEmpty())
            _settle(key, {}, generation);
        else
            _decode(key, bytes, {}, size, fit);
    });
    return {};
}

void MedicineImageCache::_decode(const QString &key, QByteArray bytes, QString path, int size,
                                 Fit fit)
{
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, generation] {
        watcher->deleteLater();
        _settle(key, watcher->result(), generation);
    });
    watcher->setFuture(
        QtConcurrent::run([bytes = std::move(bytes), path = std::move(path), size, fit]() {
            if (!bytes.isEmpty())
                return decodeAtSize(bytes, size, fit);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return QImage();
            return decodeAtSize(file.readAll(), size, fit);
        }));
}

void MedicineImageCache::_settle(const QString &key, const QImage &image, quint64 generation)
{
    if (generation != m_generation)
        return;
    m_loading.remove(key);
    --m_inFlight;
    if (image.isNull()) {
        if (m_failed.size() >= kMaxFailedKeys)
            m_failed.clear();
        m_failed.insert(key);
    } else {
        m_images.insert(key, new QImage(image), image.sizeInBytes());
    }
    Q_EMIT imageArrived();
}

void MedicineImageCache::clear()
{
    ++m_generation;
    m_images.clear();
    m_loading.clear();
    m_failed.clear();
    m_inFlight = 0;
}

void clearMedicineImageCache()
{
    // A cache nobody has asked for holds nothing; creating it only to empty it would load the
    // TLS backend in the middle of the start.
    if (sharedCache)
        sharedCache->clear();
}

QString medicineThumbnailTooltip(const QJsonObject &record, const MedicineImageCache &cache)
{
    return thumbnailTooltip(
        isValidStoragePhotoUrl(textOf(record, u"imageUrl"_s), cache.storageHost()),
        isApprovedSharedPhoto(record));
}

void paintMedicineThumbnail(QPainter *painter, const QRect &box, const QJsonObject &record,
                            MedicineImageCache &cache)
{
    const auto &theme = ui::currentTheme();
    const int edge = std::min(box.width(), box.height());
    const QRectF frame(box.x() + (box.width() - edge) / 2.0, box.y() + (box.height() - edge) / 2.0,
                       edge, edge);
    const int decode = thumbnailDecodeSize(edge);
    const QString address = textOf(record, u"imageUrl"_s);
    const bool valid = isValidStoragePhotoUrl(address, cache.storageHost());
    const bool approved = isApprovedSharedPhoto(record);

    QImage picture;
    if (valid) {
        MedicineImageCache::State state;
        picture = cache.photo(address, decode, MedicineImageCache::Fit::Cover, &state);
    }
    if (picture.isNull())
        picture = cache.asset(resolveMedicineAsset(record), decode);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter->save();
    painter->setClipPath(clip);
    if (!picture.isNull()) {
        painter->drawImage(frame, picture);
    } else {
        painter->fillRect(frame, theme.surfaceContainerHigh);
        painter->setFont(ui::icons::font(int(std::lround(0.55 * edge))));
        painter->setPen(theme.primary);
        painter->drawText(frame, Qt::AlignCenter, ui::icons::text(ui::icons::medication));
    }
    painter->restore();
    QColor border = valid ? theme.primary : theme.outline;
    if (valid)
        border.setAlphaF(0.45);
    painter->setPen(QPen(border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    if (approved) {
        // Over the lower left corner, 3 pixels outside the frame.
        const QRectF badge(frame.left() - 3, frame.bottom() - 13, 16, 16);
        painter->setPen(QPen(theme.surface, 1.5));
        painter->setBrush(theme.primary);
        painter->drawEllipse(badge);
        painter->setFont(ui::icons::font(10));
        painter->setPen(theme.onPrimary);
        painter->drawText(badge, Qt::AlignCenter, ui::icons::text(ui::icons::verified));
    }
    painter->restore();
}

MedicineThumbnail::MedicineThumbnail(QJsonObject record, int edge, QWidget *parent,
                                     MedicineImageCache &cache)
    : QWidget(parent), m_record(std::move(record)), m_edge(edge), m_cache(cache)
{
    setObjectName(u"medicineThumbnail"_s);
    setFixedSize(sizeHint());
    connect(&m_cache, &MedicineImageCache::imageArrived, this, qOverload<>(&QWidget::update));
    setRecord(m_record);
}

void MedicineThumbnail::setRecord(QJsonObject record)
{
    m_record = std::move(record);
    setToolTip(medicineThumbnailTooltip(m_record, m_cache));
    setAccessibleName(toolTip());
    update();
}

void MedicineThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMedicineThumbnail(&painter, QRect(3, 3, m_edge, m_edge), m_record, m_cache);
}

} // namespace selvaro::inventory
