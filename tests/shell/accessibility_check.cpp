#include "accessibility_check.h"

#include "screen_tour.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace selvaro::test {

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + u' '
           + (w->objectName().isEmpty() ? u"(no object name)"_s : w->objectName());
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// A combo box's own line edit and a spin box's are named through their owner.
bool isInnerEditor(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return qobject_cast<const QLineEdit *>(w)
           && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent));
}

void checkRows(QAbstractItemView *view, QStringList &faults)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const int rows = std::min(model->rowCount(view->rootIndex()), 50);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        QString text = model->data(index, Qt::AccessibleTextRole).toString();
        if (text.trimmed().isEmpty())
            text = model->data(index, Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            faults.append(describe(view) + u" row "_s + QString::number(row));
    }
}

} // namespace

QStringList unnamedControls(QWidget *root)
{
    QStringList faults;
    for (QWidget *w : shownWidgets(root)) {
        if (w->isWindow() && (qobject_cast<QDialog *>(w) || w == root->window())
            && w->windowTitle().trimmed().isEmpty() && accessibleName(w).isEmpty())
            faults.append(describe(w) + u" has no title"_s);
        if (isControl(w) && !isInnerEditor(w) && accessibleName(w).isEmpty())
            faults.append(describe(w));
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && !qobject_cast<QComboBox *>(w->parentWidget()))
            checkRows(view, faults);
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace selvaro::test
