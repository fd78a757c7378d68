#include "ui/text_direction.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kFollowing[] = "selvaroFollowsParagraphs";

std::optional<Qt::LayoutDirection> firstStrongDirection(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return std::nullopt;
}

// With no strong letter anywhere the field reads as the interface does (right to left, so an
// empty field starts at the right edge); once there is one, each paragraph reads the way its
// own first strong letter does.
void settleParagraphs(QTextDocument *document)
{
    const Qt::LayoutDirection wanted = firstStrongDirection(document->toPlainText()).has_value()
                                           ? Qt::LayoutDirectionAuto
                                           : Qt::RightToLeft;
    QTextOption option = document->defaultTextOption();
    // The plain-text layout takes one alignment for every paragraph; "justify" is the one the
    // text engine resolves per paragraph: a paragraph's last line goes to the side it starts
    // on (the right for Arabic), its full lines reach both edges.
    const Qt::Alignment alignment =
        Qt::AlignJustify | (option.alignment() & Qt::AlignVertical_Mask);
    if (option.textDirection() != wanted || option.alignment() != alignment) {
        option.setTextDirection(wanted);
        option.setAlignment(alignment);
        document->setDefaultTextOption(option);
    }
}

// A label's text document (rich or selectable text) is made by the label when it needs one.
QTextDocument *labelDocument(QLabel *label)
{
    return label->findChild<QTextDocument *>();
}

class DirectionFilter final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::Polish)
            return false;
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            if (QTextDocument *doc = labelDocument(label)) {
                QTextOption option = doc->defaultTextOption();
                if (option.textDirection() != label->layoutDirection()) {
                    option.setTextDirection(label->layoutDirection());
                    doc->setDefaultTextOption(option);
                }
            }
        } else if (type == QEvent::Polish) {
            QTextDocument *doc = nullptr;
            QWidget *editor = nullptr;
            if (auto *edit = qobject_cast<QPlainTextEdit *>(watched)) {
                doc = edit->document();
                editor = edit;
            } else if (auto *rich = qobject_cast<QTextEdit *>(watched)) {
                doc = rich->document();
                editor = rich;
            }
            if (doc && editor->layoutDirection() == Qt::RightToLeft &&
                !doc->property(kFollowing).toBool())
                followParagraphDirection(doc);
        }
        return false;
    }
};

// Whether the painter paints a push button that shows an icon and a label.
bool labelBesideIcon(QPainter *painter)
{
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Widget)
        return false;
    const auto *button = qobject_cast<const QPushButton *>(static_cast<QWidget *>(device));
    return button && !button->icon().isNull() && !button->text().isEmpty();
}

} // namespace

void InterfaceDirectionStyle::drawItemText(QPainter *painter, const QRect &rect, int flags,
                                           const QPalette &palette, bool enabled,
                                           const QString &text, QPalette::ColorRole textRole) const
{
    // A label forces left to right when its text starts with a Latin letter, and aligns it by
    // that direction; under a right-to-left widget the line keeps the widget's direction.
    if (painter->layoutDirection() == Qt::RightToLeft && (flags & Qt::TextForceLeftToRight)) {
        flags &= ~Qt::TextForceLeftToRight;
        flags |= Qt::TextForceRightToLeft;
        const int horizontal = flags & (Qt::AlignLeft | Qt::AlignRight);
        if (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight)
            flags ^= Qt::AlignLeft | Qt::AlignRight;
    }
    // A push button's label beside its icon is placed against the icon with "left" or "right"
    // meant as a side of the button, while the text engine reads them as the start and end of
    // a line in the text's own direction: an Arabic label would go to the far edge. Made
    // absolute, it stays beside the icon.
    const int horizontal = flags & Qt::AlignHorizontal_Mask;
    if ((horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight) && labelBesideIcon(painter))
        flags |= Qt::AlignAbsolute;
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void installInterfaceDirection(QApplication &app)
{
    static QPointer<DirectionFilter> filter;
    if (!filter) {
        filter = new DirectionFilter(&app);
        app.installEventFilter(filter);
    }
}

void followParagraphDirection(QTextDocument *document)
{
    document->setProperty(kFollowing, true);
    settleParagraphs(document);
    QObject::connect(document, &QTextDocument::contentsChanged, document,
                     [document] { settleParagraphs(document); });
}

} // namespace selvaro::ui
