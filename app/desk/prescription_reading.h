#pragma once

#include "rules/image_decode.h"

#include <QCoroTask>
#include <QFrame>
#include <QJsonObject>
#include <QTransform>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// The image area of the viewer: the decoded prescription, fitted and centred, rotated by
// quarter turns, under a pan-and-zoom transformation. Draws from the smallest prepared level
// that is still sharp at the current scale, so a zoom or pan step never rescales the photo.
class PrescriptionImageArea final : public QWidget
{
    Q_OBJECT
public:
    explicit PrescriptionImageArea(QWidget *parent = nullptr);
    void setImage(DecodedImage image);
    const QString &message() const { return m_message; }
    bool hasImage() const { return m_image.ok(); }

    // Pan and zoom on top of the fitted image (identity: the image fits the area).
    const QTransform &transformation() const { return m_transform; }
    void setTransformation(const QTransform &transform);
    int quarterTurns() const { return m_quarterTurns; }
    void setQuarterTurns(int turns);
    // The level the last paint drew from (0: the full image).
    int lastLevel() const { return m_lastLevel; }
    // In a page that scrolls, the plain wheel scrolls the page and Ctrl+wheel zooms; alone
    // (the large dialog) the wheel zooms.
    void setWheelScrollsPage(bool on) { m_wheelScrollsPage = on; }
    bool wheelScrollsPage() const { return m_wheelScrollsPage; }

    static constexpr int kFreeMargin = 140;

Q_SIGNALS:
    void transformationChanged();
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The fitted, centred and rotated image in widget coordinates, before the transformation.
    QTransform _baseTransform(const QImage &level) const;
    QTransform _bounded(QTransform transform) const;

    DecodedImage m_image;
    QString m_message;
    QTransform m_transform;
    int m_quarterTurns = 0;
    bool m_dragging = false;
    bool m_wheelScrollsPage = false;
    QPointF m_dragFrom;
    mutable int m_lastLevel = 0;
};

// The zoomable prescription image with its toolbar: zoom out, the percentage, zoom in, reset,
// rotate and (in the card) the full-screen action. Keys + − 0 zoom in, out and reset.
class PrescriptionZoomViewer final : public QWidget
{
    Q_OBJECT
public:
    // Decodes the bytes on a worker thread; the image appears when it is ready.
    PrescriptionZoomViewer(QByteArray bytes, std::function<void()> fullScreen = {},
                           QWidget *parent = nullptr);
    // With a decoded image at hand (benchmarks, tests).
    PrescriptionZoomViewer(DecodedImage image, std::function<void()> fullScreen,
                           QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    int quarterTurns() const { return m_area->quarterTurns(); }
    bool decoded() const { return m_decoded; }
    PrescriptionImageArea *area() const { return m_area; }

    void setZoom(double factor);
    void reset();
    void rotate();

public Q_SLOTS:
    void restyle();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _build(std::function<void()> fullScreen);
    QCoro::Task<> _decode(QByteArray bytes);
    void _showImage(DecodedImage image);
    void _refreshToolbar();
    void _syncScale();

    double m_scale = 1.0;
    bool m_decoded = false;
    PrescriptionImageArea *m_area = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QLabel *m_percent = nullptr;
};

// The large preview dialog over the window; returns when it is closed.
QCoro::Task<> showPrescriptionZoomDialog(QWidget *context, QByteArray bytes);

// The prescription card of the order detail: the photo (loaded once, through the workspace,
// when the card is first shown) and the analysis that came with the order.
class PrescriptionReading final : public QFrame
{
    Q_OBJECT
public:
    PrescriptionReading(workspace::PharmacyWorkspace &workspace, QJsonObject order,
                        QWidget *parent = nullptr);
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    const QByteArray &bytes() const { return m_bytes; }
    PrescriptionZoomViewer *viewer() const { return m_viewer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load();
    void _showImageArea();

    workspace::PharmacyWorkspace &m_workspace;
    QJsonObject m_order;
    bool m_started = false;
    bool m_loading = false;
    bool m_loaded = false;
    QByteArray m_bytes;
    QVBoxLayout *m_imageBox;
    QWidget *m_imageContent = nullptr;
    int m_shown = -1;
    PrescriptionZoomViewer *m_viewer = nullptr;
};

} // namespace selvaro::desk
