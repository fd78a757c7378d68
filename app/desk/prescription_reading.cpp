#include "desk/prescription_reading.h"

#include "common/json_fields.h"
#include "desk/desk_paint.h"
#include "rules/order_desk_rules.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent>

#include <cmath>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;
using workspace::ConnectionPhase;

namespace {

double axisScale(const QTransform &t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QToolButton *toolButton(icons::Glyph glyph, const QString &tip, const QString &name,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("kind", u"icon"_s);
    setGlyph(button, glyph, GlyphRole::onSurface);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// ---- image area ----

PrescriptionImageArea::PrescriptionImageArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"prescriptionImage"_s);
    setAccessibleName(u"صورة الوصفة"_s);
    setMinimumHeight(120);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PrescriptionImageArea::setImage(DecodedImage image)
{
    m_image = std::move(image);
    m_message = m_image.ok() ? QString() : m_image.error;
    update();
}

void PrescriptionImageArea::setTransformation(const QTransform &transform)
{
    if (transform == m_transform)
        return;
    m_transform = transform;
    update();
    Q_EMIT transformationChanged();
}

void PrescriptionImageArea::setQuarterTurns(int turns)
{
    m_quarterTurns = ((turns % 4) + 4) % 4;
    update();
}

QTransform PrescriptionImageArea::_baseTransform(const QImage &level) const
{
    const QSize full = m_image.size();
    const bool sideways = m_quarterTurns % 2 == 1;
    const double rw = sideways ? full.height() : full.width();
    const double rh = sideways ? full.width() : full.height();
    const double fit = std::min(width() / std::max(1.0, rw), height() / std::max(1.0, rh));
    const double levelScale = fit * double(full.width()) / std::max(1, level.width());
    QTransform t;
    t.translate(width() / 2.0, height() / 2.0);
    t.rotate(90.0 * m_quarterTurns);
    t.scale(levelScale, levelScale);
    t.translate(-level.width() / 2.0, -level.height() / 2.0);
    return t;
}

QTransform PrescriptionImageArea::_bounded(QTransform t) const
{
    // The area with its free margin, under the transformation, must keep covering the view;
    // when it is smaller than the view it is centred.
    const double s = axisScale(t);
    const auto bound = [&](double translation, double extent) {
        const double low = extent - s * (extent + kFreeMargin);
        const double high = s * kFreeMargin;
        if (low > high)
            return (extent - s * extent) / 2.0;
        return std::clamp(translation, low, high);
    };
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), bound(t.dx(), width()),
                      bound(t.dy(), height()));
}

void PrescriptionImageArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = rect();
    const double radius = 12;
    shape.moveTo(r.topLeft());
    shape.lineTo(r.topRight());
    shape.lineTo(r.right(), r.bottom() - radius);
    shape.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    shape.lineTo(r.left() + radius, r.bottom());
    shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    shape.closeSubpath();
    QColor backdrop(Qt::black);
    backdrop.setAlphaF(0.87);
    p.fillPath(shape, backdrop);
    p.setClipPath(shape);
    if (!m_image.ok()) {
        if (!m_message.isEmpty()) {
            QColor light(Qt::white);
            light.setAlphaF(0.85);
            p.setPen(light);
            p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                       m_message);
        }
        return;
    }
    // The smallest level that still has at least one source pixel per device pixel.
    const QSize full = m_image.size();
    const bool sideways = m_quarterTurns % 2 == 1;
    const double rw = sideways ? full.height() : full.width();
    const double rh = sideways ? full.width() : full.height();
    const double fit = std::min(width() / std::max(1.0, rw), height() / std::max(1.0, rh));
    const double needed = fit * axisScale(m_transform) * devicePixelRatioF();
    int level = 0;
    for (int i = int(m_image.levels.size()) - 1; i >= 0; --i) {
        if (double(m_image.levels[i].width()) / full.width() >= needed) {
            level = i;
            break;
        }
    }
    m_lastLevel = level;
    const QImage &image = m_image.levels[level];
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(_baseTransform(image) * m_transform);
    p.drawImage(QPointF(0, 0), image);
}

void PrescriptionImageArea::wheelEvent(QWheelEvent *event)
{
    // Left to the page around it, which scrolls.
    if (!m_image.ok() || (m_wheelScrollsPage && !(event->modifiers() & Qt::ControlModifier))) {
        event->ignore();
        return;
    }
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double current = axisScale(m_transform);
    const double target = clampZoom(current * std::pow(1.2, steps));
    const double factor = target / current;
    const QPointF at = event->position();
    QTransform around;
    around.translate(at.x(), at.y());
    around.scale(factor, factor);
    around.translate(-at.x(), -at.y());
    setTransformation(_bounded(m_transform * around));
    event->accept();
}

void PrescriptionImageArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_image.ok()) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PrescriptionImageArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF delta = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    QTransform moved = m_transform;
    moved.setMatrix(moved.m11(), moved.m12(), moved.m13(), moved.m21(), moved.m22(), moved.m23(),
                    moved.dx() + delta.x(), moved.dy() + delta.y(), moved.m33());
    setTransformation(_bounded(moved));
}

void PrescriptionImageArea::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void PrescriptionImageArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleTapped();
}

// ---- viewer ----

PrescriptionZoomViewer::PrescriptionZoomViewer(QByteArray bytes, std::function<void()> fullScreen,
                                               QWidget *parent)
    : QWidget(parent)
{
    _build(std::move(fullScreen));
    _decode(std::move(bytes));
}

PrescriptionZoomViewer::PrescriptionZoomViewer(DecodedImage image, std::function<void()> fullScreen,
                                               QWidget *parent)
    : QWidget(parent)
{
    _build(std::move(fullScreen));
    _showImage(std::move(image));
}

void PrescriptionZoomViewer::restyle()
{
    // In the zoom dialog the header's close button is the viewer's neighbour.
    restyleGlyphs(qobject_cast<QDialog *>(window()) ? window() : this);
}

void PrescriptionZoomViewer::_build(std::function<void()> fullScreen)
{
    setObjectName(u"prescriptionViewer"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    m_zoomOut = toolButton(icons::zoomOut, u"تصغير"_s, u"prescriptionZoomOut"_s, this);
    m_percent = ui::makeLabel({}, {}, this);
    m_percent->setObjectName(u"prescriptionZoomPercent"_s);
    QFont bold = m_percent->font();
    bold.setPointSize(12);
    bold.setBold(true);
    m_percent->setFont(bold);
    m_zoomIn = toolButton(icons::zoomIn, u"تكبير"_s, u"prescriptionZoomIn"_s, this);
    auto *reset =
        toolButton(icons::restartAlt, u"إعادة الضبط (100%)"_s, u"prescriptionReset"_s, this);
    auto *rotate = toolButton(icons::rotateRight, u"تدوير 90°"_s, u"prescriptionRotate"_s, this);
    bar->addWidget(m_zoomOut);
    bar->addWidget(m_percent);
    bar->addWidget(m_zoomIn);
    bar->addWidget(reset);
    bar->addWidget(rotate);
    bar->addStretch(1);
    if (fullScreen) {
        auto *full = ui::makeButton(u"تكبير كامل"_s, u"text"_s, u"prescriptionFullScreen"_s, this);
        setGlyph(full, icons::fullscreen, GlyphRole::primary, 18);
        connect(full, &QPushButton::clicked, this, [fullScreen] { fullScreen(); });
        bar->addWidget(full);
    }
    column->addLayout(bar);
    m_area = new PrescriptionImageArea(this);
    column->addWidget(m_area, 1);
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { setZoom(m_scale - 0.5); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { setZoom(m_scale + 0.5); });
    connect(reset, &QToolButton::clicked, this, &PrescriptionZoomViewer::reset);
    connect(rotate, &QToolButton::clicked, this, &PrescriptionZoomViewer::rotate);
    connect(m_area, &PrescriptionImageArea::transformationChanged, this,
            &PrescriptionZoomViewer::_syncScale);
    connect(m_area, &PrescriptionImageArea::doubleTapped, this,
            [this] { setZoom(doubleTapZoom(m_scale)); });
    _refreshToolbar();
}

QCoro::Task<> PrescriptionZoomViewer::_decode(QByteArray bytes)
{
    QPointer<PrescriptionZoomViewer> self(this);
    DecodedImage image = co_await QtConcurrent::run(&decodeImage, std::move(bytes));
    if (!self)
        co_return;
    _showImage(std::move(image));
}

void PrescriptionZoomViewer::_showImage(DecodedImage image)
{
    m_area->setImage(std::move(image));
    m_decoded = true;
    _refreshToolbar();
}

void PrescriptionZoomViewer::setZoom(double factor)
{
    const double zoom = clampZoom(factor);
    QTransform scaling;
    scaling.scale(zoom, zoom);
    m_scale = zoom;
    m_area->setTransformation(scaling);
    _refreshToolbar();
}

void PrescriptionZoomViewer::reset()
{
    m_scale = 1.0;
    m_area->setTransformation(QTransform());
    _refreshToolbar();
}

void PrescriptionZoomViewer::rotate()
{
    m_area->setQuarterTurns(m_area->quarterTurns() + 1);
}

void PrescriptionZoomViewer::_syncScale()
{
    if (const auto next = followedScale(m_scale, axisScale(m_area->transformation()))) {
        m_scale = *next;
        _refreshToolbar();
    }
}

void PrescriptionZoomViewer::_refreshToolbar()
{
    const bool image = m_area->hasImage();
    m_zoomOut->setEnabled(image && canZoomOut(m_scale));
    m_zoomIn->setEnabled(image && canZoomIn(m_scale));
    m_percent->setText(zoomPercent(m_scale));
}

void PrescriptionZoomViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (canZoomIn(m_scale))
            setZoom(m_scale + 0.5);
        break;
    case Qt::Key_Minus:
        if (canZoomOut(m_scale))
            setZoom(m_scale - 0.5);
        break;
    case Qt::Key_0:
        reset();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- dialog ----

namespace {

// The preview over the whole window: a dimmed backdrop with the card in its middle, so a
// click beside the card closes it.
class PrescriptionZoomDialog final : public ui::BusinessDialog
{
public:
    PrescriptionZoomDialog(QWidget *context, QByteArray bytes) : ui::BusinessDialog(context)
    {
        setObjectName(u"prescriptionZoomDialog"_s);
        setWindowTitle(u"معاينة الوصفة الطبية"_s);
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        QWidget *window = context ? context->window() : nullptr;
        const QSize area = window ? window->size() : QSize(1000, 600);
        if (window)
            setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), area));
        else
            resize(area);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        card = new QFrame(this);
        card->setObjectName(u"prescriptionZoomCard"_s);
        card->setProperty("card", true);
        card->setAutoFillBackground(true);
        card->setFixedSize(prescriptionDialogSize(area));
        outer->addWidget(card, 0, Qt::AlignCenter);

        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(20, 20, 20, 20);
        auto *header = new QHBoxLayout;
        auto *title = ui::makeLabel(
            u"معاينة الوصفة الطبية • اسحب للتحريك واضغط مرتين أو استخدم عجلة الفأرة للتكبير"_s,
            u"subtitle"_s, card);
        title->setWordWrap(true);
        header->addWidget(title, 1);
        auto *close = toolButton(icons::close, u"إغلاق"_s, u"prescriptionDialogClose"_s, card);
        connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
        header->addWidget(close);
        column->addLayout(header);
        auto *divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        viewer = new PrescriptionZoomViewer(std::move(bytes), {}, card);
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(12, 12, 12, 12);
        holder->addWidget(viewer, 1);
        column->addLayout(holder, 1);
        viewer->setFocus();
    }
    PrescriptionZoomViewer *viewer;
    QFrame *card;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor scrim(Qt::black);
        scrim.setAlphaF(0.45f);
        p.fillRect(rect(), scrim);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!card->geometry().contains(event->position().toPoint())) {
            dismiss();
            event->accept();
            return;
        }
        ui::BusinessDialog::mousePressEvent(event);
    }
};

} // namespace

QCoro::Task<> showPrescriptionZoomDialog(QWidget *context, QByteArray bytes)
{
    co_await ui::businessDialog(context, new PrescriptionZoomDialog(context, std::move(bytes)));
}

// ---- reading card ----

PrescriptionReading::PrescriptionReading(workspace::PharmacyWorkspace &workspace, QJsonObject order,
                                         QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_order(std::move(order))
{
    setObjectName(u"prescriptionReading"_s);
    setProperty("card", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *title = ui::makeLabel(u"وصفة المريض والتحليل المرفق"_s, u"subtitle"_s, this);
    title->setObjectName(u"prescriptionTitle"_s);
    column->addWidget(title);
    m_imageBox = new QVBoxLayout;
    column->addLayout(m_imageBox);

    const PrescriptionAnalysisView analysis = prescriptionAnalysisView(m_order);
    const auto text = [&](const QString &line, const QString &name, bool selectable,
                          const QString &role = {}) {
        auto *label = ui::makeLabel(line, role, this);
        label->setObjectName(name);
        label->setWordWrap(true);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    };
    if (analysis.present) {
        text(analysis.heading, u"analysisHeading"_s, false, u"section"_s);
        for (const QString &item : analysis.items)
            text(item, u"analysisItem"_s, true);
        if (!analysis.text.isEmpty())
            text(analysis.text, u"analysisText"_s, true);
        for (const QString &review : analysis.reviewItems)
            text(review, u"analysisReview"_s, false, u"error"_s);
        text(
            u"تُملأ أسماء الأصناف تلقائيًا للتسعير. راجع الصورة والكمية؛ التحليل ليس موافقة على الصرف."_s,
            u"analysisNote"_s, false, u"muted"_s);
    } else {
        text(
            u"لم يصل تحليل محفوظ مع هذا الطلب. الصورة متاحة للمراجعة، ولن يُعاد تحليلها تلقائيًا لدى مزود خارجي."_s,
            u"analysisMissing"_s, false, u"muted"_s);
    }
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &PrescriptionReading::_showImageArea);
    _showImageArea();
}

void PrescriptionReading::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_started) {
        m_started = true;
        _load();
    }
}

QCoro::Task<> PrescriptionReading::_load()
{
    QPointer<PrescriptionReading> self(this);
    m_loading = true;
    _showImageArea();
    const QByteArray bytes = co_await m_workspace.loadPrescription(textOf(m_order, u"id"_s));
    if (!self)
        co_return;
    m_loading = false;
    m_loaded = true;
    m_bytes = bytes;
    _showImageArea();
}

void PrescriptionReading::_showImageArea()
{
    const int shown = m_workspace.phase() != ConnectionPhase::online ? 0
                      : (m_loading || !m_started)                    ? 1
                      : m_bytes.isEmpty()                            ? 2
                                                                     : 3;
    if (shown == m_shown && (shown == 0 || m_imageContent))
        return;
    m_shown = shown;
    delete m_imageContent;
    m_imageContent = nullptr;
    m_viewer = nullptr;
    if (m_workspace.phase() != ConnectionPhase::online)
        return;
    if (m_loading || !m_started) {
        auto *box = new QWidget(this);
        box->setObjectName(u"prescriptionLoading"_s);
        box->setFixedHeight(120);
        auto *centre = new QHBoxLayout(box);
        centre->addWidget(new ui::ProgressRing(32, 3, box), 0, Qt::AlignCenter);
        m_imageContent = box;
    } else if (m_bytes.isEmpty()) {
        auto *label =
            ui::makeLabel(u"تعذر عرض الصورة؛ لا تعتمد على النص وحده."_s, u"error"_s, this);
        label->setObjectName(u"prescriptionUnavailable"_s);
        label->setWordWrap(true);
        m_imageContent = label;
    } else {
        QPointer<PrescriptionReading> self(this);
        m_viewer = new PrescriptionZoomViewer(
            m_bytes,
            [self] {
                if (self)
                    showPrescriptionZoomDialog(self, self->m_bytes);
            },
            this);
        m_viewer->setFixedHeight(300);
        m_viewer->area()->setWheelScrollsPage(true);
        m_imageContent = m_viewer;
    }
    m_imageBox->addWidget(m_imageContent);
}

} // namespace selvaro::desk
