#include "ui/builders.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

QPushButton *makeButton(const QString &text, const QString &kind, const QString &objectName,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("kind", kind);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *makeLabel(const QString &text, const QString &role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

QScrollArea *makeScrollArea(const QString &objectName, QWidget *parent, Sideways sideways)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (sideways == Sideways::Never)
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QVBoxLayout *scrollingColumn(QWidget *owner, int minimumHeight)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = makeScrollArea(u"sectionScroll"_s, owner);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    // The height is given for the body text size and grows with a larger text.
    const int pixels = QFontInfo(owner->font()).pixelSize();
    content->setMinimumHeight(pixels > kBodyPx ? minimumHeight * pixels / kBodyPx : minimumHeight);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

QFrame *panel(QWidget *child, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    card->setObjectName(u"panel"_s);
    auto *layout = new QVBoxLayout(card);
    // The outline is drawn inside the card; a margin of the border's width keeps the
    // child inside it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return card;
}

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setChosen(QAbstractButton *chip, bool chosen)
{
    chip->setChecked(chosen);
    const QString kind = chosen ? QStringLiteral("tonal") : QStringLiteral("outlined");
    if (chip->property("kind").toString() != kind) {
        chip->setProperty("kind", kind);
        repolish(chip);
    }
}

void openExternalLink(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        QDesktopServices::openUrl(url);
}

QLineEdit *makeSectionSearch(const QString &hint, const QString &accessibleName, QWidget *parent)
{
    auto *search = new QLineEdit(parent);
    search->setObjectName(QString::fromUtf16(kSectionSearchName));
    search->setPlaceholderText(hint);
    search->setAccessibleName(accessibleName);
    search->setClearButtonEnabled(true);
    return search;
}

void addFieldIcon(QLineEdit *edit, const QIcon &icon, bool clearButton)
{
    edit->addAction(icon, QLineEdit::LeadingPosition);
    edit->setClearButtonEnabled(clearButton);
    // The line edit makes a small tool button for each; they are named like the field.
    int n = 0;
    for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        button->setObjectName(edit->objectName() + u"Button"_s + QString::number(++n));
        const bool isClear =
            button->defaultAction() &&
            button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction");
        button->setAccessibleName(isClear ? QStringLiteral("مسح") : edit->accessibleName());
        button->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace selvaro::ui
