#pragma once

#include <QFuture>
#include <QImage>
#include <QWidget>

namespace selvaro::ui {

// The brand image, square with rounded corners and a soft primary shadow. The tile is drawn
// on a worker thread from the moment the mark is made, while the rest of the screen is built;
// painting copies it (and waits for it, should it not be ready yet).
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the tile depends on besides the size: the pixel ratio and the shadow's colour.
    struct TileLook {
        qreal ratio = 0;
        QRgb glow = 0;
        bool operator==(const TileLook &) const = default;
    };
    TileLook currentLook() const;
    void startTile(TileLook look);

    int m_size;
    TileLook m_tileLook;
    QFuture<QImage> m_tile;
};

} // namespace selvaro::ui
