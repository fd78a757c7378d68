#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QWidget>

class QPainter;

namespace selvaro {
struct DeploymentSettings;
}

// The small square picture in front of a stock line (edge 42) or a library entry (edge 52):
// the product's stored photo when its address is a tokened storage download address
// (isValidStoragePhotoUrl), else the illustration chosen from its name, form and category
// (resolveMedicineAsset), else a medication icon on a plain box. A badge marks approved shared
// photos; the tooltip says which picture is shown.
//
//   MedicineImageCache::shared()   the process's one image cache: decoded pictures, bounded in
//                                  bytes, least recently used out; emptied by the shell on
//                                  sign-out and on a pharmacy change (clearMedicineImageCache)
//   paintMedicineThumbnail(...)    draws one thumbnail into a rectangle (list delegates);
//                                  never waits: a picture not yet decoded is requested and the
//                                  illustration (or the icon box) is drawn meanwhile
//   MedicineThumbnail              the same as a widget
namespace selvaro::inventory {

class MedicineImageCache final : public QObject
{
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };
    enum class State { Missing, Loading, Ready, Failed };

    explicit MedicineImageCache(qsizetype capacityBytes = 24 * 1024 * 1024,
                                QObject *parent = nullptr);
    static MedicineImageCache &shared();

    // The storage host that photo addresses are checked against, and the extra CA to trust.
    void configure(const DeploymentSettings &settings);
    const QString &storageHost() const { return m_storageHost; }

    // A photo at a checked storage address, decoded off the GUI thread to `size` pixels (a
    // square for Cover, the width for Contain). Null until ready; `state` says why.
    QImage photo(const QString &address, int size, Fit fit = Fit::Cover, State *state = nullptr);
    // A bundled illustration, decoded the same way.
    QImage asset(const QString &path, int size, Fit fit = Fit::Cover, State *state = nullptr);

    void clear();
    qsizetype bytes() const { return m_images.totalCost(); }
    qsizetype capacity() const { return m_images.maxCost(); }
    int loadsInFlight() const { return m_inFlight; }

Q_SIGNALS:
    // A requested picture is ready or has failed; painters redraw.
    void imageArrived();

private:
    QImage _request(const QString &source, bool network, int size, Fit fit, State *state);
    // bytes, or (when empty) the resource file at path, read and decoded on a worker.
    void _decode(const QString &key, QByteArray bytes, QString path, int size, Fit fit);
    void _settle(const QString &key, const QImage &image, quint64 generation);

    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QNetworkAccessManager m_network;
    QString m_storageHost;
    QString m_caFile;
    QSslConfiguration m_sslConfiguration;
    bool m_sslReady = false;
    quint64 m_generation = 0;
    int m_inFlight = 0;
};

// Empties the shared cache (the shell's guard calls it).
void clearMedicineImageCache();

void paintMedicineThumbnail(QPainter *painter, const QRect &box, const QJsonObject &record,
                            MedicineImageCache &cache);
// The tooltip of a record's thumbnail.
QString medicineThumbnailTooltip(const QJsonObject &record, const MedicineImageCache &cache);

class MedicineThumbnail final : public QWidget
{
    Q_OBJECT
public:
    MedicineThumbnail(QJsonObject record, int edge, QWidget *parent = nullptr,
                      MedicineImageCache &cache = MedicineImageCache::shared());
    void setRecord(QJsonObject record);
    const QJsonObject &record() const { return m_record; }
    QSize sizeHint() const override { return {m_edge + 6, m_edge + 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QJsonObject m_record;
    int m_edge;
    MedicineImageCache &m_cache;
};

} // namespace selvaro::inventory
