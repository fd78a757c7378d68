#include "ui/brand_mark.h"

#include "ui/theme.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// The mark's whole widget area, size + 12 logical pixels square: the square with its rounded
// corners, and around it a soft shadow of a few widening, fading outlines in `glow`.
QImage drawBrandTile(int size, qreal ratio, QColor glow, QColor seed, QColor cross)
{
    const int side = size + 12;
    QImage tile(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(6, 4, size, size);
    const qreal radius = size * 0.24;
    glow.setAlphaF(0.07);
    for (int i = 4; i >= 1; --i) {
        QPainterPath halo;
        halo.addRoundedRect(square.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        painter.fillPath(halo, glow);
    }
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    // Read as PNG without sniffing: left to guess, Qt loads every image plug-in to ask it
    // about the file, which costs the program's first frame a large share of its start-up.
    static const QImage brand = [] {
        QImageReader reader(u":/assets/images/selvaro-brand.png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    if (!brand.isNull()) {
        painter.setClipPath(clip);
        painter.drawImage(square, brand);
        return tile;
    }
    // Without the image resource: a green tile with the pharmacy cross.
    painter.fillPath(clip, seed);
    const qreal arm = size * 0.16;
    const QPointF c = square.center();
    QPainterPath plus;
    plus.addRoundedRect(QRectF(c.x() - arm, c.y() - 2.6 * arm, 2 * arm, 5.2 * arm), arm * 0.4,
                        arm * 0.4);
    plus.addRoundedRect(QRectF(c.x() - 2.6 * arm, c.y() - arm, 5.2 * arm, 2 * arm), arm * 0.4,
                        arm * 0.4);
    painter.fillPath(plus.simplified(), cross);
    return tile;
}

} // namespace

BrandMark::BrandMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(u"brandMark"_s);
    setAccessibleName(u"سلفارو"_s);
    // Room for the soft shadow around the square.
    setFixedSize(size + 12, size + 12);
    startTile(currentLook());
}

BrandMark::TileLook BrandMark::currentLook() const
{
    return {devicePixelRatioF(), ui::currentTheme().primary.rgba()};
}

void BrandMark::startTile(TileLook look)
{
    m_tileLook = look;
    // Drawn on a worker of the global pool: besides keeping the screen's construction going,
    // the painter there fills every shape itself instead of sharing large fills out to further
    // threads, as it does on the UI thread.
    m_tile = QtConcurrent::run(drawBrandTile, m_size, look.ratio, ui::currentTheme().primary,
                               ui::currentTheme().seed, ui::ThemeColors::light().surface);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    // A theme change or a move to a screen of another pixel ratio needs a new tile.
    if (const TileLook look = currentLook(); !(look == m_tileLook))
        startTile(look);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_tile.result());
}

} // namespace selvaro::ui
