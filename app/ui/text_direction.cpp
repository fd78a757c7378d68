#include "ui/text_direction.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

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

void settleParagraphs(QTextDocument *document)
{
    Qt::LayoutDirection previous = Qt::RightToLeft;
    QTextCursor cursor(document);
    bool editing = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const Qt::LayoutDirection wanted = firstStrongDirection(block.text()).value_or(previous);
        previous = wanted;
        if (block.blockFormat().layoutDirection() == wanted)
            continue;
        if (!editing) {
            // Part of the edit that changed the paragraph, so one undo takes back both.
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        QTextBlockFormat format;
        format.setLayoutDirection(wanted);
        cursor.mergeBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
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
    QObject::connect(document, &QTextDocument::contentsChange, document,
                     [document](int, int removed, int added) {
                         if (removed == 0 && added == 0)
                             return;
                         // After the edit has finished, never inside it.
                         QTimer::singleShot(0, document,
                                            [document] { settleParagraphs(document); });
                     });
}

} // namespace selvaro::ui
