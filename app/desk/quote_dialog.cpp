#include "desk/quote_dialog.h"

#include "api/api_texts.h"
#include "common/clock.h"
#include "common/json_fields.h"
#include "dialogs/action_send.h"
#include "dialogs/order_dialog_form.h"
#include "rules/barcode_input.h"
#include "rules/inventory_record.h"
#include "rules/order_format.h"
#include "ui/barcode_watcher.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/floating_message.h"
#include "ui/theme.h"
#include "workspace/inventory_search.h"
#include "workspace/pharmacy_workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;
namespace icons = ui::icons;

namespace {

const QString kStockUnlinked = u"اختيار الصنف من المخزون وإحضار سعره"_s;
const QString kStockLinked = u"مرتبط بالمخزون • تغيير الصنف"_s;

QLineEdit *field(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    return edit;
}

} // namespace

struct QuoteDialog::Line {
    QWidget *box = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *quantity = nullptr;
    QLineEdit *price = nullptr;
    QLabel *nameError = nullptr;
    QLabel *quantityError = nullptr;
    QLabel *priceError = nullptr;
    QPushButton *stock = nullptr;
    QToolButton *remove = nullptr;
    std::optional<QString> link;
    bool removed = false;
    bool searching = false;
    bool scanned = false; // the name's Enter ended a barcode read, not a send

    QuoteLine value() const { return {name->text(), quantity->text(), price->text(), link}; }
};

QuoteDialog::QuoteDialog(PharmacyWorkspace &workspace, const QJsonObject &order, const Clock &clock,
                         QWidget *parent, std::chrono::milliseconds barcodeKeyGap)
    : ui::BusinessDialog(parent)
    , m_workspace(workspace)
    , m_orderId(textOf(order, u"id"_s))
    , m_clock(clock)
    , m_barcodeKeyGap(barcodeKeyGap)
{
    setObjectName(u"quoteDialog"_s);
    setWindowTitle(u"تسعير الطلب"_s);
    setFixedWidth(700);
    resize(700, 640);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(12);
    auto *title = ui::makeLabel(u"تسعير الطلب"_s, u"title"_s, this);
    title->setObjectName(u"quoteTitle"_s);
    column->addWidget(title);

    QScrollArea *scroll = ui::makeScrollArea(u"quoteScroll"_s, this, ui::Sideways::Never);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"quoteContent"_s);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 8, 0);
    contentColumn->setSpacing(12);
    auto *note = ui::makeLabel(
        u"الأسماء من الطلب أو التحليل المرفق، دون إعادة كتابتها. راجع الصورة والكمية وأضف السعر؛ المريض يوافق على العرض قبل التجهيز."_s,
        u"subtitle"_s, content);
    note->setObjectName(u"quoteNote"_s);
    note->setWordWrap(true);
    contentColumn->addWidget(note);
    m_linesLayout = new QVBoxLayout;
    m_linesLayout->setSpacing(12);
    contentColumn->addLayout(m_linesLayout);
    m_add =
        ui::makeButton(u"إضافة صنف بعد مراجعة الوصفة"_s, u"outlined"_s, u"quoteAddLine"_s, content);
    m_add->setIcon(icons::icon(icons::add, ui::currentTheme().primary));
    m_add->setAutoDefault(false);
    contentColumn->addWidget(m_add, 0, Qt::AlignLeading);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    m_total = ui::makeLabel({}, u"subtitle"_s, this);
    m_total->setObjectName(u"quoteTotal"_s);
    m_total->setWordWrap(true);
    actions->addWidget(m_total, 1);
    auto *back = ui::makeButton(u"رجوع"_s, u"text"_s, u"quoteBack"_s, this);
    back->setAutoDefault(false);
    m_send = ui::makeButton(u"إرسال العرض للمريض"_s, u"filled"_s, u"quoteSend"_s, this);
    m_send->setAutoDefault(false);
    actions->addWidget(back);
    actions->addWidget(m_send);
    column->addLayout(actions);
    m_message = new ui::FloatingMessage(this);

    connect(back, &QPushButton::clicked, this, &QuoteDialog::dismiss);
    connect(m_send, &QPushButton::clicked, this, &QuoteDialog::send);
    addSendShortcut(m_send);
    connect(m_add, &QPushButton::clicked, this, [this] { addLine(); });

    for (const QuoteLine &line :
         openingQuoteLines(order, m_workspace.inventory(), businessDay(m_clock)))
        addLine(line);
    _syncAdd();
    _syncTotal();
}

QuoteDialog::~QuoteDialog() = default;

QList<QuoteLine> QuoteDialog::lines() const
{
    QList<QuoteLine> out;
    for (const auto &line : m_lines) {
        if (!line->removed)
            out.append(line->value());
    }
    return out;
}

int QuoteDialog::lineCount() const
{
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(), [](const auto &l) { return !l->removed; }));
}

QuoteDialog::Line *QuoteDialog::_lineAt(int index) const
{
    int i = 0;
    for (const auto &line : m_lines) {
        if (line->removed)
            continue;
        if (i++ == index)
            return line.get();
    }
    return nullptr;
}

void QuoteDialog::addLine(const QuoteLine &value)
{
    auto line = std::make_unique<Line>();
    Line *l = line.get();
    const int n = static_cast<int>(m_lines.size());
    auto *box = new QFrame(this);
    box->setObjectName(u"quoteLine%1"_s.arg(n));
    box->setProperty("card", true);
    l->box = box;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);

    auto *nameLabel = ui::makeLabel(u"اسم الدواء المقروء بوضوح"_s, u"fieldLabel"_s, box);
    l->name = field(value.name, u"quoteName"_s, box);
    nameLabel->setBuddy(l->name);
    l->remove = new QToolButton(box);
    l->remove->setObjectName(u"quoteRemove"_s);
    l->remove->setProperty("kind", u"icon"_s);
    l->remove->setToolTip(u"حذف الصنف"_s);
    l->remove->setAccessibleName(u"حذف الصنف"_s);
    l->remove->setIcon(icons::icon(icons::deleteIcon, ui::currentTheme().error));
    l->nameError = fieldError(box, u"quoteNameError"_s);
    l->stock = ui::makeButton({}, u"text"_s, u"quoteStock"_s, box);
    l->stock->setIcon(icons::icon(icons::inventory2, ui::currentTheme().primary));
    l->stock->setAutoDefault(false);
    auto *quantityLabel = ui::makeLabel(u"الكمية"_s, u"fieldLabel"_s, box);
    l->quantity = field(value.quantity, u"quoteQuantity"_s, box);
    quantityLabel->setBuddy(l->quantity);
    l->quantityError = fieldError(box, u"quoteQuantityError"_s);
    auto *priceLabel = ui::makeLabel(u"سعر الوحدة د.ل"_s, u"fieldLabel"_s, box);
    l->price = field(value.price, u"quotePrice"_s, box);
    priceLabel->setBuddy(l->price);
    l->priceError = fieldError(box, u"quotePriceError"_s);
    l->link = value.stockLink;

    grid->addWidget(nameLabel, 0, 0, 1, 2);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(l->name, 1);
    nameRow->addWidget(l->remove);
    grid->addLayout(nameRow, 1, 0, 1, 2);
    grid->addWidget(l->nameError, 2, 0, 1, 2);
    grid->addWidget(l->stock, 3, 0, 1, 2, Qt::AlignLeading);
    grid->addWidget(quantityLabel, 4, 0);
    grid->addWidget(priceLabel, 4, 1);
    grid->addWidget(l->quantity, 5, 0);
    grid->addWidget(l->price, 5, 1);
    grid->addWidget(l->quantityError, 6, 0);
    grid->addWidget(l->priceError, 6, 1);
    m_linesLayout->addWidget(box);

    connect(l->remove, &QToolButton::clicked, this, [this, l] {
        for (int i = 0; i < lineCount(); ++i) {
            if (_lineAt(i) == l) {
                removeLine(i);
                return;
            }
        }
    });
    connect(l->stock, &QPushButton::clicked, this, [this, l] {
        for (int i = 0; i < lineCount(); ++i) {
            if (_lineAt(i) == l) {
                chooseFromStock(i);
                return;
            }
        }
    });
    auto *reader = new ui::BarcodeWatcher(l->name, m_clock, m_barcodeKeyGap);
    connect(reader, &ui::BarcodeWatcher::barcodeRead, this, [this, l](const QString &code) {
        l->scanned = true;
        for (int i = 0; i < lineCount(); ++i) {
            if (_lineAt(i) == l) {
                linkBarcode(i, code);
                return;
            }
        }
    });
    for (QLineEdit *edit : {l->quantity, l->price})
        connect(edit, &QLineEdit::textChanged, this, &QuoteDialog::_syncTotal);
    for (QLineEdit *edit : {l->name, l->quantity, l->price}) {
        connect(edit, &QLineEdit::returnPressed, this, [this, l] {
            if (std::exchange(l->scanned, false))
                return;
            send();
        });
    }
    _syncLine(*l);
    m_lines.push_back(std::move(line));
    _syncAdd();
    _syncTotal();
}

void QuoteDialog::removeLine(int index)
{
    Line *line = _lineAt(index);
    if (!line)
        return;
    line->removed = true;
    line->box->hide();
    m_linesLayout->removeWidget(line->box);
    _syncAdd();
    _syncTotal();
}

void QuoteDialog::_syncTotal()
{
    const QString text = quoteTotalText(quoteTotal(lines()));
    m_total->setText(text);
    m_total->setAccessibleName(text);
}

void QuoteDialog::_syncLine(Line &line)
{
    line.stock->setText(line.link ? kStockLinked : kStockUnlinked);
    line.stock->setAccessibleName(line.stock->text());
    line.stock->setEnabled(!line.searching);
}

void QuoteDialog::_syncAdd()
{
    m_add->setEnabled(lineCount() < kMaxQuoteLines);
}

QCoro::Task<> QuoteDialog::chooseFromStock(int index)
{
    Line *line = _lineAt(index);
    if (!line || line->searching)
        co_return;
    QPointer<QuoteDialog> self(this);
    // The line is found again by its address; a removed line keeps its place, set aside.
    auto stillThere = [self, line] {
        return self && self->isVisible() && !self->closing() &&
               self->m_workspace.phase() == ConnectionPhase::online && !line->removed;
    };
    // Every word of the line begins a word of the item; stock often keeps the strength apart
    // from the name, so a line that finds nothing is asked again without it.
    const QString name = line->name->text().trimmed();
    const QString bare = nameWithoutStrength(name);
    QStringList texts(name);
    if (!bare.isEmpty() && bare != name)
        texts.append(bare);
    const std::optional<QList<QJsonObject>> items = co_await _searchStock(*line, texts);
    if (!items || !stillThere())
        co_return;
    const QDate today = businessDay(m_clock);
    auto *chooser = new StockChooserDialog(*items, today, this);
    const auto chosen = co_await ui::businessDialog(this, chooser);
    if (!stillThere() || !chosen)
        co_return;
    _link(*line, chosen->toJsonObject());
}

void QuoteDialog::_link(Line &line, const QJsonObject &item)
{
    const QDate today = businessDay(m_clock);
    line.link = textOf(item, u"id"_s);
    line.name->setText(linkedLineName(line.name->text(), item));
    line.price->setText(numberText(stockUnitPrice(item, today)));
    _syncLine(line);
}

QCoro::Task<> QuoteDialog::linkBarcode(int index, QString code)
{
    Line *line = _lineAt(index);
    if (!line || line->searching)
        co_return;
    QPointer<QuoteDialog> self(this);
    const QStringList texts(code);
    const std::optional<QList<QJsonObject>> offered = co_await _searchStock(*line, texts);
    if (!self || !offered || !isVisible() || closing() || line->removed)
        co_return;
    if (const auto item = inventory::chooseByBarcode(*offered, code).item)
        _link(*line, *item);
}

QCoro::Task<std::optional<QList<QJsonObject>>> QuoteDialog::_searchStock(Line &line,
                                                                          QStringList texts)
{
    QPointer<QuoteDialog> self(this);
    line.searching = true;
    _syncLine(line);
    QList<QJsonObject> offered;
    QString failure;
    try {
        for (const QString &text : std::as_const(texts)) {
            if (!offered.isEmpty())
                break;
            const QList<QJsonObject> rows = co_await inventory::searchInventory(
                m_workspace.gateway(), m_workspace.pharmacyId(), text);
            if (!self)
                co_return std::nullopt;
            offered = offeredStock(rows);
        }
    } catch (...) {
        failure = api::failureMessage(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    line.searching = false;
    _syncLine(line);
    if (failure.isEmpty())
        co_return offered;
    if (isVisible() && !closing())
        m_message->showMessage(failure, m_workspace.timings().messageDisplay);
    co_return std::nullopt;
}

void QuoteDialog::send()
{
    if (closing() || !m_send->isEnabled())
        return;
    const QList<QuoteLine> current = lines();
    if (current.isEmpty())
        return;
    bool invalid = false;
    for (const auto &line : m_lines) {
        if (line->removed)
            continue;
        const QuoteLineErrors errors = checkQuoteLine(line->value());
        showFieldError(line->nameError, errors.name);
        showFieldError(line->quantityError, errors.quantity);
        showFieldError(line->priceError, errors.price);
        invalid = invalid || errors.any();
    }
    const auto payload = invalid ? std::nullopt : quotePayload(m_orderId, current);
    if (!payload)
        return;
    // One press, one action: the buttons stay off while it is sent.
    submit(*payload);
}

StockChooserDialog::StockChooserDialog(const QList<QJsonObject> &items, const QDate &today,
                                       QWidget *parent)
    : ui::BusinessDialog(parent), m_items(items)
{
    setObjectName(u"stockChooserDialog"_s);
    setWindowTitle(u"اختيار الصنف الفعلي"_s);
    resize(500, 300);
    setMinimumSize(500, 300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(10);
    auto *title = ui::makeLabel(u"اختيار الصنف الفعلي"_s, u"title"_s, this);
    title->setObjectName(u"stockChooserTitle"_s);
    column->addWidget(title);
    if (m_items.isEmpty()) {
        auto *empty = new ui::EmptyPanel(u"لا يوجد تطابق في المخزون؛ جرّب بداية الاسم"_s,
                                         icons::searchOff, this);
        empty->setObjectName(u"stockChooserEmpty"_s);
        column->addWidget(empty, 1);
    } else {
        m_list = new QListWidget(this);
        m_list->setObjectName(u"stockChooserList"_s);
        m_list->setAccessibleName(u"أصناف المخزون المطابقة"_s);
        m_list->setWordWrap(true);
        for (const QJsonObject &item : m_items) {
            const StockChoiceView view = stockChoiceView(item, today);
            QStringList lines{view.title};
            if (!view.details.isEmpty())
                lines.append(view.details);
            lines.append(view.stockAndPrice);
            auto *row = new QListWidgetItem(lines.join(u'\n'), m_list);
            row->setData(Qt::AccessibleTextRole, lines.join(u" • "_s));
        }
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem *row) { choose(m_list->row(row)); });
        connect(m_list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem *row) { choose(m_list->row(row)); });
        column->addWidget(m_list, 1);
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *back = ui::makeButton(u"رجوع"_s, u"text"_s, u"stockChooserBack"_s, this);
    back->setAutoDefault(false);
    actions->addWidget(back);
    column->addLayout(actions);
    connect(back, &QPushButton::clicked, this, &StockChooserDialog::dismiss);
}

void StockChooserDialog::choose(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    finish(m_items.at(row));
}

QCoro::Task<bool> quoteDialog(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order,
                              const Clock &clock, std::chrono::milliseconds barcodeKeyGap)
{
    auto *dialog = new QuoteDialog(workspace, order, clock, context ? context->window() : nullptr,
                                   barcodeKeyGap);
    dialog->setSender(dialogs::actionSender(workspace, workspace::Action::quote));
    const auto result = co_await ui::businessDialog(context, dialog);
    co_return result.has_value();
}

QCoro::Task<bool> quoteDialog(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order)
{
    return quoteDialog(context, workspace, std::move(order), SystemClock::instance());
}

} // namespace selvaro::desk
