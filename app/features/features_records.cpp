// The reports and returns sections of the features screen: their controls, rows, the sales
// panel, printing, export and the return entry point.
#include "features/pharmacy_features.h"

#include "common/api_failure.h"
#include "api/request_paths.h"
#include "common/clock.h"
#include "common/json_fields.h"
#include "dialogs/receipt.h"
#include "dialogs/return_dialog.h"
#include "dialogs/stock_editor.h"
#include "features/report_charts.h"
#include "features/sales_summary.h"
#include "platform/services.h"
#include "rules/csv_export.h"
#include "rules/inventory_record.h"
#include "rules/order_action_rules.h"
#include "rules/order_format.h"
#include "rules/report_rules.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/flow_layout.h"
#include "ui/record_rows.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

const QString kPrintReportText = u"طباعة تقرير A4"_s;

// The tooltip of a control that needs the server.
QString offlineTip()
{
    return u"فعّل الاتصال بالخادم أولًا."_s;
}

QPushButton *choiceChip(const QString &label, const QString &name, QWidget *parent)
{
    auto *chip = ui::makeButton(label, u"outlined"_s, name, parent);
    chip->setCheckable(true);
    return chip;
}

} // namespace

void PharmacyFeatures::_buildReportControls(QVBoxLayout *column)
{
    auto *controls = new QHBoxLayout;
    m_print = ui::makeButton(kPrintReportText, u"filled"_s, u"reportsPrint"_s, this);
    m_print->setIcon(icons::icon(icons::print, ui::currentTheme().onPrimary, 18));
    connect(m_print, &QPushButton::clicked, this, [this] { printReport(); });
    controls->addWidget(m_print);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    m_modes->addButton(choiceChip(u"المخزون والركود"_s, u"reportsInventoryMode"_s, this), 0);
    m_modes->addButton(choiceChip(u"الاستلام والمرتجعات"_s, u"reportsSalesMode"_s, this), 1);
    for (QAbstractButton *chip : m_modes->buttons())
        controls->addWidget(chip);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setSalesMode(id == 1); });
    m_periodBox = new QComboBox(this);
    m_periodBox->setObjectName(u"reportsPeriod"_s);
    m_periodBox->setAccessibleName(u"فترة تقرير المبيعات"_s);
    for (int days : reportPeriods())
        m_periodBox->addItem(periodLabel(days), days);
    connect(m_periodBox, &QComboBox::activated, this,
            [this](int index) { setDays(m_periodBox->itemData(index).toInt()); });
    controls->addWidget(m_periodBox);
    controls->addStretch(1);
    m_export = ui::makeButton(u"تصدير CSV"_s, u"outlined"_s, u"reportsExport"_s, this);
    connect(m_export, &QPushButton::clicked, this, [this] { exportTable(); });
    controls->addWidget(m_export);
    m_refresh = _iconButton(icons::refresh, u"تحديث من الخادم"_s, u"reportsRefresh"_s);
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    controls->addWidget(m_refresh);
    column->addLayout(controls);

    m_filterRow = new QWidget(this);
    m_filterRow->setObjectName(u"reportsFilters"_s);
    auto *flow = new ui::FlowLayout(8, 8, m_filterRow);
    m_filters = new QButtonGroup(this);
    m_filters->setExclusive(true);
    const QList<FilterChip> chips = reportFilterChips({});
    for (int i = 0; i < chips.size(); ++i) {
        QPushButton *chip = choiceChip(chips.at(i).label, u"reportsFilter"_s, m_filterRow);
        chip->setProperty("filter", chips.at(i).value);
        m_filters->addButton(chip, i);
        flow->addWidget(chip);
    }
    connect(m_filters, &QButtonGroup::idClicked, this, [this](int id) {
        setReportFilter(m_filters->button(id)->property("filter").toString());
    });
    column->addWidget(m_filterRow);
    m_filterNote = ui::makeLabel(reportCountsNote(), u"muted"_s, this);
    m_filterNote->setObjectName(u"reportsNote"_s);
    m_filterNote->setWordWrap(true);
    column->addWidget(m_filterNote);
}

void PharmacyFeatures::_buildReturnControls(QVBoxLayout *column)
{
    const auto &theme = ui::currentTheme();
    auto *controls = new QHBoxLayout;
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(u"returnsSource"_s);
    m_sourceBox->setAccessibleName(u"مصدر المرتجعات"_s);
    for (const Choice &c : returnSources())
        m_sourceBox->addItem(c.label, c.value);
    connect(m_sourceBox, &QComboBox::activated, this,
            [this](int index) { setSource(m_sourceBox->itemData(index).toString()); });
    m_sourceBox->setMinimumWidth(280);
    controls->addWidget(m_sourceBox);
    controls->addStretch(1);
    m_export = ui::makeButton(u"تصدير CSV"_s, u"outlined"_s, u"returnsExport"_s, this);
    connect(m_export, &QPushButton::clicked, this, [this] { exportTable(); });
    controls->addWidget(m_export);
    m_refresh = _iconButton(icons::refresh, u"تحديث من الخادم"_s, u"returnsRefresh"_s);
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    controls->addWidget(m_refresh);
    column->addLayout(controls);

    auto *orderRow = new QHBoxLayout;
    auto *returnIcon = new QLabel(this);
    returnIcon->setObjectName(u"returnsOrderIcon"_s);
    icons::setGlyph(returnIcon, icons::assignmentReturn, 22, theme.onSurfaceVariant);
    orderRow->addWidget(returnIcon);
    m_orderField = new QLineEdit(this);
    m_orderField->setObjectName(u"returnsOrder"_s);
    m_orderField->setPlaceholderText(u"رقم طلب مكتمل لتسجيل مرتجع"_s);
    m_orderField->setAccessibleName(u"رقم طلب مكتمل لتسجيل مرتجع"_s);
    connect(m_orderField, &QLineEdit::returnPressed, this,
            [this] { openReturnOrder(m_orderField->text()); });
    orderRow->addWidget(m_orderField, 1);
    m_orderGo = _iconButton(icons::arrowForward, u"فتح الطلب"_s, u"returnsOpenOrder"_s);
    connect(m_orderGo, &QToolButton::clicked, this,
            [this] { openReturnOrder(m_orderField->text()); });
    orderRow->addWidget(m_orderGo);
    column->addLayout(orderRow);

    m_legacyNote = ui::makeLabel(legacyReturnsNote(), u"muted"_s, this);
    m_legacyNote->setObjectName(u"returnsLegacyNote"_s);
    m_legacyNote->setWordWrap(true);
    column->addWidget(m_legacyNote);
}

void PharmacyFeatures::_buildRecordTail(QVBoxLayout *column)
{
    if (m_section == "reports"_L1) {
        m_salesHost = new QWidget(this);
        m_salesHost->setObjectName(u"reportsSalesHost"_s);
        auto *host = new QVBoxLayout(m_salesHost);
        host->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_salesHost, 1);
    }

    // What the chosen line offers.
    m_rowBar = new QWidget(this);
    m_rowBar->setObjectName(m_section + u"RowBar"_s);
    auto *bar = new QHBoxLayout(m_rowBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_currentName = ui::makeLabel({}, u"strong"_s, m_rowBar);
    m_currentName->setObjectName(m_section + u"Current"_s);
    bar->addWidget(m_currentName, 1);
    if (m_section == "reports"_L1) {
        m_updateItem =
            ui::makeButton(u"تحديث بيانات الصنف"_s, u"tonal"_s, u"reportsUpdateItem"_s, m_rowBar);
        connect(m_updateItem, &QPushButton::clicked, this, [this] {
            if (const auto row = _currentRow())
                updateItem(*row);
        });
        bar->addWidget(m_updateItem);
    } else {
        m_reviewReturn = _iconButton(icons::assignmentReturn, u"مراجعة المرتجع والكمية المتبقية"_s,
                                     u"returnsReview"_s);
        connect(m_reviewReturn, &QToolButton::clicked, this, [this] {
            if (const auto row = _currentRow())
                openReturnOrder(textOf(*row, u"orderId"_s));
        });
        bar->addWidget(m_reviewReturn);
    }
    column->addWidget(m_rowBar);

    m_more = ui::makeButton(u"تحميل الصفحة التالية"_s, u"outlined"_s, m_section + u"More"_s, this);
    connect(m_more, &QPushButton::clicked, this, [this] { load(true); });
    auto *more = new QHBoxLayout;
    more->addStretch(1);
    more->addWidget(m_more);
    more->addStretch(1);
    column->addLayout(more);
}

QList<QJsonObject> PharmacyFeatures::shownRows() const
{
    if (m_section == "reports"_L1)
        return filterReportRows(m_rows, m_reportFilter);
    return m_rows;
}

std::optional<QJsonObject> PharmacyFeatures::_currentRow() const
{
    const QList<QJsonObject> &rows = _isLibrary() ? m_rows : m_shown;
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= rows.size())
        return std::nullopt;
    return rows.at(current.row());
}

void PharmacyFeatures::_renderRecords()
{
    const bool reports = m_section == "reports"_L1;
    m_shown = shownRows();
    QList<ui::RowView> views;
    views.reserve(m_shown.size());
    for (const QJsonObject &row : std::as_const(m_shown)) {
        ui::RowView v;
        if (reports) {
            v.title = itemName(row);
            const QStringList flags = signalFlags(row);
            for (const QString &flag : flags)
                v.chips << signalLabel(flag);
            v.lines << reportStockLine(row);
            const QString cover = stockCoverLine(row);
            if (!cover.isEmpty())
                v.lines << cover;
            if (flags.contains("expired"_L1))
                v.lines << expiredNote();
        } else {
            v.title = returnRowTitle(row);
            v.lines = returnRowLines(row, m_source);
        }
        views << v;
    }
    m_model->setRows(views);
    if (!m_shown.isEmpty())
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_loading ? 1 : 2);
    const bool sales = reports && m_salesMode;
    m_listFrame->setVisible(!sales);
    if (m_salesHost) {
        m_salesHost->setVisible(sales);
        if (sales)
            _renderSalesPanel();
    }
    _renderControls();
}

void PharmacyFeatures::_renderSalesPanel()
{
    const qint64 revision = m_report ? m_reportRevision : -2;
    if (m_salesPanel && revision == m_panelRevision)
        return;
    m_panelRevision = revision;
    delete m_salesPanel;
    m_salesPanel = new QWidget(m_salesHost);
    m_salesPanel->setObjectName(u"salesPanel"_s);
    auto *panel = new QVBoxLayout(m_salesPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    if (!m_report) {
        panel->addWidget(
            new ui::EmptyPanel(u"اختر الفترة لعرض التقرير"_s, icons::inbox, m_salesPanel));
    } else {
        const QJsonObject &report = *m_report;
        if (reportTruncated(report)) {
            QLabel *warning = ui::makeLabel(partialReportWarning(), u"error"_s, m_salesPanel);
            warning->setObjectName(u"salesPartial"_s);
            warning->setWordWrap(true);
            panel->addWidget(warning);
        }
        QLabel *policy = ui::makeLabel(salesPolicyLine(report), u"strong"_s, m_salesPanel);
        policy->setObjectName(u"salesPolicy"_s);
        policy->setWordWrap(true);
        panel->addWidget(policy);
        QLabel *note = ui::makeLabel(salesReturnsNote(), u"muted"_s, m_salesPanel);
        note->setObjectName(u"salesReturnsNote"_s);
        note->setWordWrap(true);
        panel->addWidget(note);
        panel->addWidget(new commerce::SalesSummary(report, m_salesPanel));
        QList<std::pair<QString, QString>> amounts;
        for (const AmountCard &card : salesAmountCards(report))
            amounts.append({card.label, card.amount});
        panel->addWidget(new commerce::FigureCards(amounts, {}, u"salesAmounts"_s, m_salesPanel));
        auto *charts = new commerce::ReportCharts(report, m_salesPanel);
        charts->setDailyExport([this] { exportTable(); });
        panel->addWidget(charts);
    }
    m_salesHost->layout()->addWidget(m_salesPanel);
}

void PharmacyFeatures::_renderRecordControls()
{
    const bool canAct = m_workspace.canAct();
    const bool reports = m_section == "reports"_L1;
    const bool sales = reports && m_salesMode;
    if (reports) {
        m_print->setEnabled(canAct && !m_loading && !m_printing);
        m_print->setToolTip(canAct ? QString() : offlineTip());
        m_print->setText(m_printing ? u"جارٍ التحضير للطباعة…"_s : kPrintReportText);
        for (QAbstractButton *chip : m_modes->buttons())
            ui::setChosen(chip, (m_modes->id(chip) == 1) == m_salesMode);
        m_periodBox->setVisible(sales);
        m_periodBox->setEnabled(!m_loading);
        const int period = m_periodBox->findData(m_days);
        if (period >= 0)
            m_periodBox->setCurrentIndex(period);
        m_filterRow->setVisible(!sales);
        m_filterNote->setVisible(!sales);
        const QList<FilterChip> chips = reportFilterChips(m_rows);
        for (int i = 0; i < chips.size(); ++i) {
            QAbstractButton *chip = m_filters->button(i);
            chip->setText(chips.at(i).label);
            chip->setAccessibleName(chips.at(i).label);
            ui::setChosen(chip, chips.at(i).value == m_reportFilter);
        }
    } else {
        m_orderGo->setEnabled(canAct && !m_loading);
        m_orderGo->setToolTip(canAct ? u"فتح الطلب"_s : u"فتح الطلب — "_s + offlineTip());
        m_legacyNote->setVisible(m_source == "legacy"_L1);
    }
    const bool online = _online() && !m_workspace.pharmacyId().isEmpty();
    m_export->setEnabled(online && !m_loading && !m_exporting);
    m_export->setToolTip(online ? QString() : dialogs::exportUnavailableText());

    const std::optional<QJsonObject> current = _currentRow();
    m_rowBar->setVisible(!sales && current.has_value());
    if (current) {
        m_currentName->setText(reports ? itemName(*current) : returnRowTitle(*current));
        if (m_updateItem) {
            m_updateItem->setEnabled(canAct);
            m_updateItem->setToolTip(canAct ? QString() : offlineTip());
        }
        if (m_reviewReturn) {
            const bool hasOrder = !textOf(*current, u"orderId"_s).isEmpty();
            const QString tip = u"مراجعة المرتجع والكمية المتبقية"_s;
            m_reviewReturn->setVisible(hasOrder);
            m_reviewReturn->setEnabled(hasOrder && canAct);
            m_reviewReturn->setToolTip(canAct ? tip : tip + u" — "_s + offlineTip());
        }
    }
    m_more->setVisible(!sales && !m_nextCursor.isEmpty());
    m_more->setEnabled(!m_loading);
}

void PharmacyFeatures::setSalesMode(bool on)
{
    m_salesMode = on;
    if (!on)
        m_reportFilter = u"all"_s;
    _render();
    load();
}

void PharmacyFeatures::setDays(int days)
{
    m_days = days;
    load();
}

void PharmacyFeatures::setReportFilter(const QString &filter)
{
    m_reportFilter = filter;
    _render();
}

QCoro::Task<> PharmacyFeatures::openReturnOrder(QString orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return;
    // The workspace outlives the screen; the screen may be gone when the answer comes.
    workspace::PharmacyWorkspace &ws = m_workspace;
    const QString pharmacy = ws.pharmacyId();
    QPointer<PharmacyFeatures> self(this);
    QJsonObject order;
    std::optional<api::ApiFailure> failed;
    try {
        order = co_await ws.gateway().get(api::orderPath(id), pharmacy);
    } catch (const api::ApiFailure &failure) {
        failed = failure;
    }
    if (failed) {
        if (failed->locksWorkspace()) {
            ws.lock(failed->message());
        } else if (self) {
            m_error = failed->message();
            _renderControls();
        }
        co_return;
    }
    if (!self || !_online() || m_workspace.pharmacyId() != pharmacy)
        co_return;
    if (!acceptsReturn(order)) {
        m_error = returnPolicyMessage();
        _renderControls();
        co_return;
    }
    m_error.clear();
    _renderControls();
    co_await desk::returnDialog(this, m_workspace, order);
    if (self && _online())
        co_await load();
}

QCoro::Task<> PharmacyFeatures::printReport()
{
    // One job at a time: a press while the report is read and checked starts nothing.
    if (!m_workspace.canAct() || m_loading || m_printing)
        co_return;
    QPointer<PharmacyFeatures> self(this);
    m_printing = true;
    _renderRecordControls();
    std::optional<QString> failed;
    try {
        if (m_printService)
            co_await commerce::printPharmacyReport(m_workspace, m_days, !m_salesMode,
                                                   *m_printService);
        else
            co_await commerce::printPharmacyReport(this, m_workspace, m_days, !m_salesMode);
    } catch (const api::ApiFailure &failure) {
        failed = failure.message();
    }
    if (!self)
        co_return;
    m_printing = false;
    _renderRecordControls();
    if (failed)
        _showMessage(*failed);
}

QCoro::Task<> PharmacyFeatures::updateItem(QJsonObject row)
{
    if (!m_workspace.canAct())
        co_return;
    QPointer<PharmacyFeatures> self(this);
    co_await inventoryDialog(this, m_workspace, m_services, row);
    if (self && _online())
        load();
}

QCoro::Task<> PharmacyFeatures::exportTable()
{
    if (m_exporting || !_online())
        co_return;
    const bool reports = m_section == "reports"_L1;
    commerce::CsvTable table = !reports      ? commerce::returnsTable(m_source)
                               : m_salesMode ? commerce::dailySalesTable(m_days)
                                             : commerce::inventoryReportTable();
    const QString kind = !reports      ? u"returns-"_s + m_source
                         : m_salesMode ? u"daily-sales-"_s + QString::number(m_days)
                                       : u"inventory-report"_s;
    const QDate today = businessDay(m_services.clock);
    QPointer<PharmacyFeatures> self(this);
    m_exporting = true;
    _renderControls();
    co_await dialogs::exportWorkspaceCsv(this, m_workspace, std::move(table), kind, today, m_chooser);
    if (!self)
        co_return;
    m_exporting = false;
    _renderControls();
}

} // namespace selvaro::inventory
