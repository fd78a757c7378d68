#include "features/batch_import_dialog.h"

#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;

namespace {

QLineEdit *field(const QString &text, const QString &name, const QString &accessible, bool decimal,
                 QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setPlaceholderText(accessible);
    edit->setInputMethodHints(decimal ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    return edit;
}

} // namespace

BatchImportDialog::BatchImportDialog(workspace::PharmacyWorkspace &workspace,
                                     const Records &records,
                                     const QMap<QString, QString> &photosUnderReview,
                                     QWidget *parent)
    : ui::BusinessDialog(parent), m_workspace(workspace)
{
    setObjectName(u"batchImportDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    m_title = ui::makeLabel({}, u"title"_s, this);
    m_title->setObjectName(u"batchTitle"_s);
    column->addWidget(m_title);

    auto *defaults = new QHBoxLayout;
    m_defaultPrice = field(u"10"_s, u"batchDefaultPrice"_s, u"سعر افتراضي (د.ل)"_s, true, this);
    m_defaultQuantity = field(u"10"_s, u"batchDefaultQuantity"_s, u"كمية افتراضية"_s, false, this);
    for (QLineEdit *edit : {m_defaultPrice, m_defaultQuantity}) {
        auto *box = new QVBoxLayout;
        auto *label = ui::makeLabel(edit->accessibleName(), u"fieldLabel"_s, this);
        label->setBuddy(edit);
        box->addWidget(label);
        box->addWidget(edit);
        defaults->addLayout(box, 1);
    }
    m_apply = ui::makeButton(u"تطبيق على الكل"_s, u"tonal"_s, u"batchApplyAll"_s, this);
    defaults->addWidget(m_apply, 0, Qt::AlignBottom);
    column->addLayout(defaults);
    connect(m_apply, &QPushButton::clicked, this, &BatchImportDialog::applyDefaultsToAll);

    m_error = ui::makeLabel({}, u"error"_s, this);
    m_error->setObjectName(u"batchError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    QScrollArea *scroll = ui::makeScrollArea(u"batchEntries"_s, this);
    auto *holder = new QWidget(scroll);
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_empty = ui::makeLabel(u"لا توجد أصناف محددة."_s, u"muted"_s, holder);
    m_empty->setObjectName(u"batchEmpty"_s);
    m_list->addWidget(m_empty);
    scroll->setWidget(holder);
    scroll->setMinimumSize(680, 460);
    column->addWidget(scroll, 1);

    for (const QJsonObject &record : records) {
        BatchEntry entry = makeBatchEntry(record, photosUnderReview, m_defaultPrice->text(),
                                          m_defaultQuantity->text());
        auto *row = new QWidget(holder);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = ui::makeLabel(entry.name, u"strong"_s, row);
        name->setWordWrap(true);
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 4);
        name->setToolTip(entry.name);
        line->addWidget(name, 1);
        auto *price = field(entry.price, u"batchPrice"_s, u"السعر"_s, true, row);
        auto *quantity = field(entry.quantity, u"batchQuantity"_s, u"الكمية"_s, false, row);
        price->setAccessibleName(u"السعر: "_s + entry.name);
        quantity->setAccessibleName(u"الكمية: "_s + entry.name);
        price->setMaximumWidth(120);
        quantity->setMaximumWidth(100);
        line->addWidget(price);
        line->addWidget(quantity);
        auto *remove = new QPushButton(row);
        remove->setObjectName(u"batchRemove"_s);
        remove->setProperty("kind", u"text"_s);
        remove->setIcon(ui::icons::icon(ui::icons::deleteIcon, ui::currentTheme().error, 20));
        remove->setToolTip(u"إزالة"_s);
        remove->setAccessibleName(u"إزالة"_s);
        line->addWidget(remove);
        m_list->insertWidget(m_list->count() - 1, row);
        m_entries << entry;
        m_lines << Line{row, price, quantity, remove};
        connect(remove, &QPushButton::clicked, this, [this, row] {
            for (int i = 0; i < m_lines.size(); ++i) {
                if (m_lines.at(i).row == row)
                    return removeEntry(i);
            }
        });
    }
    m_list->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = ui::makeButton(u"إلغاء"_s, u"text"_s, u"batchCancel"_s, this);
    m_confirm = ui::makeButton(u"تأكيد وإضافة للمخزون"_s, u"filled"_s, u"batchConfirm"_s, this);
    m_confirm->setIcon(ui::icons::icon(ui::icons::check, ui::currentTheme().onPrimary, 18));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    _render();
}

QList<BatchEntry> BatchImportDialog::entries() const
{
    QList<BatchEntry> out = m_entries;
    for (int i = 0; i < out.size(); ++i) {
        out[i].price = m_lines.at(i).price->text();
        out[i].quantity = m_lines.at(i).quantity->text();
    }
    return out;
}

QString BatchImportDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void BatchImportDialog::applyDefaultsToAll()
{
    QList<BatchEntry> list = entries();
    inventory::applyDefaultsToAll(list, m_defaultPrice->text(), m_defaultQuantity->text());
    for (int i = 0; i < list.size(); ++i) {
        m_lines[i].price->setText(list.at(i).price);
        m_lines[i].quantity->setText(list.at(i).quantity);
    }
    m_error->hide();
}

void BatchImportDialog::removeEntry(int index)
{
    if (m_submitting || index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    Line line = m_lines.takeAt(index);
    line.row->deleteLater();
    line.row->hide();
    _render();
}

QCoro::Task<> BatchImportDialog::submit()
{
    if (m_entries.isEmpty() || m_submitting)
        co_return;
    auto built = batchItems(entries());
    if (auto *message = std::get_if<QString>(&built)) {
        m_error->setText(*message);
        m_error->show();
        co_return;
    }
    m_submitting = true;
    m_error->hide();
    _render();
    QPointer<BatchImportDialog> self(this);
    const bool ok = co_await m_workspace.batchAddInventory(std::get<QJsonArray>(built));
    if (!self || closing())
        co_return;
    if (ok) {
        finish(true);
        co_return;
    }
    m_submitting = false;
    const QString reason = m_workspace.errorMessage();
    m_error->setText(reason.isEmpty() ? u"تعذر إضافة الدفعة للمخزون. حاول مجدداً."_s : reason);
    m_error->show();
    _render();
}

void BatchImportDialog::_render()
{
    setWindowTitle(batchTitle(int(m_entries.size())));
    m_title->setText(windowTitle());
    m_empty->setVisible(m_entries.isEmpty());
    m_apply->setEnabled(!m_submitting);
    m_cancel->setEnabled(!m_submitting);
    for (const Line &line : m_lines)
        line.remove->setEnabled(!m_submitting);
    m_confirm->setEnabled(!m_submitting && !m_entries.isEmpty());
    m_confirm->setText(m_submitting ? u"جارٍ الإضافة..."_s : u"تأكيد وإضافة للمخزون"_s);
}

} // namespace selvaro::features
