#include "direction_check.h"

#include "screen_tour.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <map>

namespace selvaro::test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Side bearings and the antialiased edge of the last glyph.
constexpr int kTolerance = 6;
// A painted row keeps a padding and perhaps an icon at its leading edge.
constexpr int kRowTolerance = 48;

bool hasLetterOrDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString describe(const QWidget *w, const QString &text)
{
    return QString::fromLatin1(w->metaObject()->className()) + u' ' +
           (w->objectName().isEmpty() ? u"(no object name)"_s : w->objectName()) + u" «"_s +
           text.left(60) + u"»"_s;
}

// The widget as it paints itself on screen: a painter begun on a widget takes the widget's
// layout direction, one handed to render() does not unless told.
QImage rendered(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setLayoutDirection(w->layoutDirection());
    w->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The rightmost column in which the two pictures differ, or -1.
int rightmostDifference(const QImage &a, const QImage &b, int top = 0, int bottom = -1)
{
    if (bottom < 0)
        bottom = a.height() - 1;
    for (int x = a.width() - 1; x >= 0; --x) {
        for (int y = top; y <= bottom; ++y) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return x;
        }
    }
    return -1;
}

// A label the rule applies to: text, shown right to left, aligned to the leading edge.
bool leadingAlignedRightToLeft(const QLabel *label)
{
    if (label->text().isEmpty() || !hasLetterOrDigit(label->text()) || label->width() < 8)
        return false;
    if (label->layoutDirection() != Qt::RightToLeft)
        return false;
    const Qt::Alignment align = label->alignment();
    if (align & (Qt::AlignHCenter | Qt::AlignJustify | Qt::AlignAbsolute))
        return false;
    return !(align & Qt::AlignRight); // trailing: the left edge on purpose
}

void checkLabel(QLabel *label, QStringList &faults)
{
    if (!leadingAlignedRightToLeft(label))
        return;
    const QString text = label->text();
    const QImage with = rendered(label);
    label->setText(QString());
    const QImage without = rendered(label);
    label->setText(text);
    const int inkRight = rightmostDifference(with, without);
    if (inkRight < 0)
        return;
    const int contentRight = label->contentsRect().right() - label->margin();
    if (inkRight < contentRight - kTolerance)
        faults.append(describe(label, text) + u": ends at x="_s + QString::number(inkRight) +
                      u" of "_s + QString::number(contentRight));
}

// The colour most of a picture has: a row's own background.
QRgb commonest(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// The chat keeps its bubbles on fixed sides, the patient's at the left, whatever the
// reading direction; its rows are not expected at the right edge.
bool rowsOnFixedSides(const QAbstractItemView *view)
{
    return view->objectName() == u"messageList"_s;
}

void checkRows(QAbstractItemView *view, QStringList &faults)
{
    if (view->layoutDirection() != Qt::RightToLeft || !view->model() ||
        qobject_cast<QComboBox *>(view->parentWidget()) || rowsOnFixedSides(view))
        return;
    QWidget *viewport = view->viewport();
    const QImage shown = rendered(viewport);
    const int rows = std::min(view->model()->rowCount(view->rootIndex()), 12);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect box = view->visualRect(index).intersected(viewport->rect());
        if (box.height() < 12 || box.width() < 120)
            continue;
        // Inside the row, away from its dividers and the rounded edge of a highlight.
        const QImage picture = shown.copy(box.adjusted(4, 4, -4, -4));
        const QRgb background = commonest(picture);
        QImage plain(picture.size(), picture.format());
        plain.fill(background);
        const int inkRight = rightmostDifference(picture, plain);
        if (inkRight >= 0 && inkRight < picture.width() - 1 - kRowTolerance)
            faults.append(describe(view, text) + u": row "_s + QString::number(row) +
                          u" ends at x="_s + QString::number(inkRight) + u" of "_s +
                          QString::number(picture.width() - 1));
    }
}

// A widget that paints its own lines (an order's items): the name of each line starts at
// the right edge.
void checkPaintedLines(QWidget *w, QStringList &faults)
{
    if (w->layoutDirection() != Qt::RightToLeft || w->width() < 120)
        return;
    const QImage picture = rendered(w);
    QImage blank(picture.size(), picture.format());
    blank.fill(Qt::transparent);
    const int inkRight = rightmostDifference(picture, blank);
    if (inkRight >= 0 && inkRight < w->width() - 1 - kRowTolerance)
        faults.append(describe(w, w->accessibleDescription()) + u": ends at x="_s +
                      QString::number(inkRight) + u" of "_s + QString::number(w->width() - 1));
}

} // namespace

QStringList misalignedTexts(QWidget *root)
{
    QStringList faults;
    for (QWidget *w : shownWidgets(root)) {
        if (auto *label = qobject_cast<QLabel *>(w))
            checkLabel(label, faults);
        else if (auto *view = qobject_cast<QAbstractItemView *>(w))
            checkRows(view, faults);
        else if (w->inherits("selvaro::desk::OrderLinesView"))
            checkPaintedLines(w, faults);
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace selvaro::test
