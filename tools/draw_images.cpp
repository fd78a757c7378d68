// Draws the program's pictures: the brand mark, the application icon at its host sizes and
// the nine dosage-form illustrations shown in front of stock and library lines.
//
//   selvaro_draw_images <images folder>
//
// Everything is drawn from simple shapes on a 256-unit grid, in a flat style with one dark ink
// outline, so the pictures stay legible when a list shows them at 42 to 52 pixels. Writing the
// same code twice gives the same files (PNG, and lossless WebP for the illustrations).

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <functional>

namespace {

constexpr int kGrid = 256;

const QColor kInk(0x1C, 0x3A, 0x35);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kPrimary(0x0B, 0x7A, 0x55);
const QColor kPrimaryDeep(0x07, 0x5C, 0x40);
const QColor kMint(0x34, 0xD8, 0x9E);

QPen inkPen(qreal width = 7.0)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void shape(QPainter &p, const QPainterPath &path, const QColor &fill, qreal outline = 7.0)
{
    p.setBrush(fill);
    if (outline > 0)
        p.setPen(inkPen(outline));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// A plus sign whose arms have rounded ends.
QPainterPath cross(qreal cx, qreal cy, qreal length, qreal arm, qreal radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // the arms overlap in the middle; keep it filled
    path.addRoundedRect(QRectF(cx - arm / 2, cy - length / 2, arm, length), radius, radius);
    path.addRoundedRect(QRectF(cx - length / 2, cy - arm / 2, length, arm), radius, radius);
    return path.simplified();
}

// A drop of liquid, point up, with its round part centred on (cx, cy).
QPainterPath drop(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.moveTo(cx, cy - 2.0 * r);
    path.cubicTo(cx + 0.25 * r, cy - 1.5 * r, cx + r, cy - 0.9 * r, cx + r, cy);
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 0, -180);
    path.cubicTo(cx - r, cy - 0.9 * r, cx - 0.25 * r, cy - 1.5 * r, cx, cy - 2.0 * r);
    path.closeSubpath();
    return path;
}

// A soft shadow that grounds an object on the tinted background.
void groundShadow(QPainter &p, qreal cx, qreal cy, qreal rx, qreal ry)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1C, 0x3A, 0x35, 34));
    p.drawEllipse(QPointF(cx, cy), rx, ry);
}

// Tinted square with a darker disc behind the object.
void background(QPainter &p, const QColor &tint, const QColor &disc)
{
    p.fillRect(QRectF(0, 0, kGrid, kGrid), tint);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(128, 128), 104, 104);
}

// A two-coloured capsule lying along the x axis, centred on the origin.
void capsule(QPainter &p, qreal length, qreal thickness, const QColor &left, const QColor &right)
{
    const qreal r = thickness / 2;
    const QPainterPath whole = roundedRect(-length / 2, -r, length, thickness, r);
    QPainterPath leftHalf;
    leftHalf.addRect(QRectF(-length / 2 - 1, -r - 1, length / 2 + 1, thickness + 2));
    QPainterPath rightHalf;
    rightHalf.addRect(QRectF(0, -r - 1, length / 2 + 1, thickness + 2));
    p.setPen(Qt::NoPen);
    p.setBrush(left);
    p.drawPath(whole.intersected(leftHalf));
    p.setBrush(right);
    p.drawPath(whole.intersected(rightHalf));
    // A light streak along the upper side gives the capsule its round look.
    p.setPen(QPen(QColor(255, 255, 255, 150), thickness * 0.13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-length / 2 + r * 0.9, -r * 0.45), QPointF(-r * 0.4, -r * 0.45));
    p.setPen(inkPen(6));
    p.drawLine(QPointF(0, -r), QPointF(0, r));
    p.setBrush(Qt::NoBrush);
    p.drawPath(whole);
}

// ---------------------------------------------------------------------------------------------
// The nine illustrations, each drawn on the 256-unit grid.

void drawSuppository(QPainter &p)
{
    background(p, QColor(0xF2, 0xEA, 0xFB), QColor(0xE2, 0xD3, 0xF6));
    groundShadow(p, 128, 204, 78, 12);
    const auto bullet = [](qreal cx, qreal bottom, qreal w, qreal h) {
        QPainterPath path;
        const qreal top = bottom - h;
        const qreal r = 9;
        path.moveTo(cx - w / 2, bottom - r);
        path.lineTo(cx - w / 2, top + h * 0.48);
        path.cubicTo(cx - w / 2, top + h * 0.16, cx - w * 0.16, top, cx, top);
        path.cubicTo(cx + w * 0.16, top, cx + w / 2, top + h * 0.16, cx + w / 2, top + h * 0.48);
        path.lineTo(cx + w / 2, bottom - r);
        path.quadTo(cx + w / 2, bottom, cx + w / 2 - r, bottom);
        path.lineTo(cx - w / 2 + r, bottom);
        path.quadTo(cx - w / 2, bottom, cx - w / 2, bottom - r);
        path.closeSubpath();
        return path;
    };
    const auto draw = [&](qreal cx, const QColor &fill, const QColor &band) {
        const QPainterPath body = bullet(cx, 204, 58, 150);
        shape(p, body, fill, 0);
        // Foil seam across the lower part.
        p.save();
        p.setClipPath(body);
        p.fillRect(QRectF(cx - 40, 164, 80, 40), band);
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, 170), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx - 13, 92), QPointF(cx - 13, 150));
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
        p.drawLine(QPointF(cx - 29, 164), QPointF(cx + 29, 164));
    };
    draw(94, QColor(0x9B, 0x6C, 0xD9), QColor(0x7A, 0x4E, 0xBE));
    draw(162, QColor(0xFB, 0xF4, 0xE4), QColor(0xE9, 0xDC, 0xBE));
}

void drawInjection(QPainter &p)
{
    background(p, QColor(0xE5, 0xF0, 0xFB), QColor(0xCF, 0xE3, 0xF7));
    groundShadow(p, 128, 214, 80, 10);
    p.save();
    p.translate(128, 128);
    p.rotate(-45);
    // Needle first, so the hub covers its root.
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(70, 0), QPointF(122, 0));
    // Plunger: thumb rest and rod.
    shape(p, roundedRect(-122, -30, 14, 60, 5), QColor(0x9A, 0xA9, 0xB7));
    shape(p, roundedRect(-110, -8, 56, 16, 3), QColor(0xC3, 0xCE, 0xD8));
    // Barrel with the liquid and the rubber stopper.
    const QPainterPath barrel = roundedRect(-66, -25, 124, 50, 7);
    shape(p, barrel, kWhite, 0);
    p.save();
    p.setClipPath(barrel);
    p.fillRect(QRectF(-22, -25, 80, 50), QColor(0x5C, 0xB3, 0xF0));
    p.fillRect(QRectF(-32, -25, 12, 50), QColor(0x3B, 0x4C, 0x5C));
    p.restore();
    p.setPen(inkPen());
    p.setBrush(Qt::NoBrush);
    p.drawPath(barrel);
    // Graduation marks along the upper edge.
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const qreal x = -6 + i * 14;
        p.drawLine(QPointF(x, -25), QPointF(x, i % 2 == 0 ? -9 : -15));
    }
    // Finger flange and hub.
    shape(p, roundedRect(-74, -42, 12, 84, 5), QColor(0x9A, 0xA9, 0xB7));
    QPainterPath hub;
    hub.moveTo(58, -14);
    hub.lineTo(76, -7);
    hub.lineTo(76, 7);
    hub.lineTo(58, 14);
    hub.closeSubpath();
    shape(p, hub, QColor(0x9A, 0xA9, 0xB7), 6);
    p.restore();
}

void drawDrops(QPainter &p)
{
    background(p, QColor(0xE2, 0xF5, 0xF7), QColor(0xC8, 0xEA, 0xEF));
    groundShadow(p, 118, 222, 62, 10);
    // Dropper tip and collar.
    QPainterPath tip;
    tip.moveTo(98, 102);
    tip.lineTo(110, 50);
    tip.quadTo(116, 40, 122, 50);
    tip.lineTo(134, 102);
    tip.closeSubpath();
    shape(p, tip, kWhite);
    shape(p, roundedRect(88, 94, 56, 30, 7), QColor(0x1F, 0x5E, 0x78));
    // Bottle and label.
    shape(p, roundedRect(70, 120, 92, 102, 20), QColor(0x3C, 0xA3, 0xCB));
    p.setPen(QPen(QColor(255, 255, 255, 140), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(84, 138), QPointF(84, 204));
    shape(p, roundedRect(94, 146, 52, 50, 7), kWhite, 6);
    shape(p, drop(120, 178, 10), QColor(0x3C, 0xA3, 0xCB), 0);
    // The falling drop.
    shape(p, drop(192, 128, 22), QColor(0x2F, 0x8C, 0xE0));
    p.setPen(QPen(QColor(255, 255, 255, 170), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(178, 114, 28, 28), 150 * 16, 60 * 16);
}

void drawSyrup(QPainter &p)
{
    background(p, QColor(0xFD, 0xF0, 0xDD), QColor(0xF8, 0xDF, 0xB8));
    groundShadow(p, 128, 224, 70, 10);
    // Cap.
    shape(p, roundedRect(100, 30, 56, 34, 7), QColor(0x0B, 0x7A, 0x55));
    p.setPen(QPen(QColor(255, 255, 255, 110), 4, Qt::SolidLine, Qt::RoundCap));
    for (int x = 112; x <= 144; x += 11)
        p.drawLine(QPointF(x, 40), QPointF(x, 54));
    // Amber glass bottle.
    QPainterPath bottle;
    bottle.moveTo(108, 62);
    bottle.lineTo(108, 82);
    bottle.cubicTo(108, 96, 72, 96, 72, 120);
    bottle.lineTo(72, 208);
    bottle.quadTo(72, 224, 88, 224);
    bottle.lineTo(168, 224);
    bottle.quadTo(184, 224, 184, 208);
    bottle.lineTo(184, 120);
    bottle.cubicTo(184, 96, 148, 96, 148, 82);
    bottle.lineTo(148, 62);
    bottle.closeSubpath();
    shape(p, bottle, QColor(0xD4, 0x7F, 0x22));
    p.setPen(QPen(QColor(255, 255, 255, 130), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(86, 124), QPointF(86, 200));
    // Label with a cross.
    shape(p, roundedRect(94, 138, 72, 64, 8), kWhite, 6);
    shape(p, cross(130, 170, 36, 13, 3), QColor(0xC2, 0x5B, 0x1A), 0);
}

void drawCream(QPainter &p)
{
    background(p, QColor(0xFC, 0xE8, 0xEC), QColor(0xF6, 0xD0, 0xD8));
    groundShadow(p, 128, 206, 86, 11);
    p.save();
    p.translate(126, 132);
    p.rotate(-28);
    // Crimped end.
    shape(p, roundedRect(-108, -46, 18, 92, 4), QColor(0xC9, 0xCF, 0xD6));
    p.setPen(QPen(kInk, 3.5, Qt::SolidLine, Qt::RoundCap));
    for (int y = -34; y <= 34; y += 12)
        p.drawLine(QPointF(-104, y), QPointF(-94, y));
    // Tube body tapering towards the shoulder.
    QPainterPath tube;
    tube.moveTo(-92, -44);
    tube.lineTo(40, -34);
    tube.cubicTo(54, -33, 58, -22, 64, -17);
    tube.lineTo(64, 17);
    tube.cubicTo(58, 22, 54, 33, 40, 34);
    tube.lineTo(-92, 44);
    tube.closeSubpath();
    shape(p, tube, kWhite, 0);
    p.save();
    p.setClipPath(tube);
    p.fillRect(QRectF(-70, -50, 36, 100), QColor(0xE8, 0x5D, 0x86));
    p.restore();
    p.setPen(inkPen());
    p.setBrush(Qt::NoBrush);
    p.drawPath(tube);
    // Cap.
    shape(p, roundedRect(62, -21, 44, 42, 8), QColor(0xE8, 0x5D, 0x86));
    p.restore();
}

void drawEquipment(QPainter &p)
{
    background(p, QColor(0xE7, 0xEE, 0xF3), QColor(0xD2, 0xDE, 0xE8));
    groundShadow(p, 128, 226, 70, 10);
    // Test strip in the slot at the top.
    shape(p, roundedRect(110, 20, 36, 72, 5), kWhite);
    shape(p, circle(128, 40, 8), QColor(0xE0, 0x4F, 0x4F), 0);
    p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(120, 62), QPointF(136, 62));
    // Meter body, screen and buttons.
    shape(p, roundedRect(66, 70, 124, 154, 28), QColor(0x3A, 0x78, 0xB0));
    shape(p, roundedRect(84, 92, 88, 62, 10), QColor(0xD3, 0xF4, 0xE4), 6);
    shape(p, drop(104, 128, 9), QColor(0xE0, 0x4F, 0x4F), 0);
    p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(124, 110), QPointF(156, 110));
    p.drawLine(QPointF(124, 126), QPointF(150, 126));
    p.drawLine(QPointF(124, 142), QPointF(156, 142));
    shape(p, circle(104, 188, 14), QColor(0x9C, 0xC3, 0xE6), 6);
    shape(p, circle(152, 188, 14), QColor(0x9C, 0xC3, 0xE6), 6);
}

void drawPills(QPainter &p)
{
    background(p, QColor(0xE4, 0xF5, 0xEB), QColor(0xC9, 0xEA, 0xD7));
    groundShadow(p, 128, 212, 84, 11);
    p.save();
    p.translate(116, 116);
    p.rotate(-45);
    capsule(p, 172, 68, QColor(0x19, 0x9E, 0x6D), kWhite);
    p.restore();
    p.save();
    p.translate(178, 180);
    p.rotate(24);
    capsule(p, 100, 44, QColor(0xF2, 0x99, 0x3E), QColor(0xFF, 0xF3, 0xE2));
    p.restore();
}

void drawTablets(QPainter &p)
{
    background(p, QColor(0xE9, 0xEF, 0xFB), QColor(0xD3, 0xDE, 0xF6));
    groundShadow(p, 128, 218, 84, 10);
    // Blister strip with six pockets.
    p.save();
    p.translate(112, 118);
    p.rotate(-12);
    shape(p, roundedRect(-58, -80, 116, 160, 14), QColor(0xC5, 0xD0, 0xDC));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col) {
            const QPointF c(-26 + col * 52, -50 + row * 50);
            shape(p, circle(c.x(), c.y(), 18), kWhite, 5);
            p.setPen(QPen(QColor(0x9A, 0xA9, 0xB7), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(c.x() - 11, c.y() - 11, 22, 22), 200 * 16, 100 * 16);
        }
    }
    p.restore();
    // A loose tablet in front, seen slightly from above so its edge shows.
    QPainterPath disc;
    disc.moveTo(140, 174);
    disc.lineTo(140, 186);
    disc.arcTo(QRectF(140, 162, 84, 48), 180, 180);
    disc.lineTo(224, 174);
    disc.arcTo(QRectF(140, 150, 84, 48), 0, 180);
    disc.closeSubpath();
    shape(p, disc, QColor(0x8F, 0xB4, 0xEE));
    shape(p, [] {
        QPainterPath face;
        face.addEllipse(QRectF(140, 150, 84, 48));
        return face;
    }(), kWhite, 6);
    p.setPen(QPen(QColor(0x9A, 0xA9, 0xB7), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(170, 184), QPointF(194, 164));
}

void drawGeneral(QPainter &p)
{
    background(p, QColor(0xE3, 0xF5, 0xEC), QColor(0xC8, 0xEA, 0xD8));
    groundShadow(p, 132, 218, 84, 11);
    // A medicine box seen slightly from above and from the right.
    QPolygonF top;
    top << QPointF(60, 96) << QPointF(164, 96) << QPointF(198, 64) << QPointF(94, 64);
    QPolygonF side;
    side << QPointF(164, 96) << QPointF(198, 64) << QPointF(198, 180) << QPointF(164, 214);
    QPainterPath topPath;
    topPath.addPolygon(top);
    topPath.closeSubpath();
    QPainterPath sidePath;
    sidePath.addPolygon(side);
    sidePath.closeSubpath();
    shape(p, topPath, QColor(0xEE, 0xF4, 0xF2));
    shape(p, sidePath, QColor(0xB9, 0xD3, 0xC9));
    shape(p, roundedRect(60, 96, 104, 118, 3), kWhite);
    shape(p, cross(112, 155, 64, 24, 5), kPrimary, 0);
    // Brand stripe along the lid.
    p.setPen(QPen(kMint, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(96, 80), QPointF(162, 80));
}

// ---------------------------------------------------------------------------------------------
// Brand mark and application icon.

// The mark itself on a `size` square: a white cross holding a green capsule.
void drawMarkSymbol(QPainter &p, bool withCapsule)
{
    shape(p, cross(128, 128, 176, 70, 14), kWhite, 0);
    if (!withCapsule)
        return;
    p.save();
    p.translate(128, 128);
    p.rotate(-45);
    const qreal length = 104;
    const qreal thickness = 40;
    const QPainterPath whole = roundedRect(-length / 2, -thickness / 2, length, thickness, thickness / 2);
    QPainterPath leftHalf;
    leftHalf.addRect(QRectF(-length / 2 - 1, -thickness, length / 2 + 1, 2 * thickness));
    QPainterPath rightHalf;
    rightHalf.addRect(QRectF(0, -thickness, length / 2 + 1, 2 * thickness));
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryDeep);
    p.drawPath(whole.intersected(leftHalf));
    p.setBrush(kMint);
    p.drawPath(whole.intersected(rightHalf));
    p.restore();
}

QLinearGradient brandGradient()
{
    QLinearGradient g(QPointF(0, 0), QPointF(kGrid, kGrid));
    g.setColorAt(0.0, QColor(0x16, 0x9C, 0x6E));
    g.setColorAt(0.55, kPrimary);
    g.setColorAt(1.0, QColor(0x06, 0x5A, 0x3E));
    return g;
}

// The brand image fills its whole square: the screens round its corners themselves.
void drawBrand(QPainter &p)
{
    p.fillRect(QRectF(0, 0, kGrid, kGrid), brandGradient());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(QPointF(128, 128), 104, 104);
    drawMarkSymbol(p, true);
}

// The icon is a rounded tile with a transparent margin, like other desktop icons. Small
// sizes leave out the capsule, which would only blur the cross.
void drawIcon(QPainter &p, int pixels)
{
    const qreal margin = pixels <= 24 ? 6 : 12;
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient());
    p.drawRoundedRect(QRectF(margin, margin, kGrid - 2 * margin, kGrid - 2 * margin), 52, 52);
    drawMarkSymbol(p, pixels >= 32);
}

// ---------------------------------------------------------------------------------------------

QImage render(int pixels, const std::function<void(QPainter &)> &draw)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(static_cast<qreal>(pixels) / kGrid, static_cast<qreal>(pixels) / kGrid);
    draw(p);
    p.end();
    return image;
}

bool save(const QImage &image, const QString &path, const QByteArray &format)
{
    QImageWriter writer(path, format);
    if (format == "webp")
        writer.setQuality(100); // lossless
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        QTextStream(stderr) << "selvaro_draw_images: " << path << ": " << writer.errorString() << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: selvaro_draw_images <images folder>\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("medicines"))) {
        QTextStream(stderr) << "selvaro_draw_images: cannot create " << out.path() << '\n';
        return 1;
    }

    // The screens show the mark at 72 and 40 points: 256 pixels serve three times that, and
    // decoding more would only delay the sign-in screen's first frame.
    bool ok = save(render(256, drawBrand), out.filePath(QStringLiteral("selvaro-brand.png")), "png");
    ok = save(render(256, [](QPainter &p) { drawIcon(p, 256); }), out.filePath(QStringLiteral("app-icon.png")), "png") && ok;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        const QString name = QStringLiteral("app-icon-%1.png").arg(size);
        ok = save(render(size, [size](QPainter &p) { drawIcon(p, size); }), out.filePath(name), "png") && ok;
    }

    const std::pair<const char *, void (*)(QPainter &)> illustrations[] = {
        {"cat_suppository", drawSuppository},
        {"cat_injection", drawInjection},
        {"cat_drops", drawDrops},
        {"cat_syrup", drawSyrup},
        {"cat_cream", drawCream},
        {"cat_equipment", drawEquipment},
        {"cat_pills", drawPills},
        {"cat_tablets", drawTablets},
        {"cat_general", drawGeneral},
    };
    for (const auto &[name, draw] : illustrations) {
        const QString path = out.filePath(QStringLiteral("medicines/") + QLatin1String(name) + QStringLiteral(".webp"));
        ok = save(render(kGrid, draw), path, "webp") && ok;
    }
    return ok ? 0 : 1;
}
