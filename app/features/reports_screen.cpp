#include "features/reports_screen.h"

#include "common/api_failure.h"
#include "dialogs/receipt.h"
#include "dialogs/stock_editor.h"
#include "features/report_charts.h"
#include "features/sales_summary.h"
#include "platform/services.h"
#include "rules/inventory_record.h"
#include "rules/report_rules.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/flow_layout.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;
namespace icons = ui::icons;

namespace {

const QString kPrintReportText = u"طباعة تقرير A4"_s;

QPushButton *choiceChip(const QString &label, const QString &name, QWidget *parent)
{
    auto *chip = ui::makeButton(label, u"outlined"_s, name, parent);
    chip->setCheckable(true);
    return chip;
}

} // namespace

ReportsScreen::ReportsScreen(workspace::PharmacyWorkspace &workspace,
                             const platform::Services &services, QWidget *parent)
    : RecordSection(workspace, services, u"reports"_s, u"unified"_s, parent)
{
    setObjectName(u"reportsScreen"_s);
    _build();
    _start();
}

void ReportsScreen::_build()
{
    // The content keeps at least 550 pixels of height and scrolls in a lower window.
    QVBoxLayout *column = ui::scrollingColumn(this, 550);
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
    controls->addWidget(_exportButton());
    controls->addWidget(_refreshButton());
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

    _buildStatus(column);
    _buildList(column, u"أصناف تقرير المخزون"_s);

    m_salesHost = new QWidget(this);
    m_salesHost->setObjectName(u"reportsSalesHost"_s);
    auto *host = new QVBoxLayout(m_salesHost);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_salesHost, 1);

    m_updateItem = ui::makeButton(u"تحديث بيانات الصنف"_s, u"tonal"_s, u"reportsUpdateItem"_s, this);
    connect(m_updateItem, &QPushButton::clicked, this, [this] {
        if (const auto row = _currentRow())
            updateItem(*row);
    });
    _buildTail(column, m_updateItem);
    _finishFrame();
}

QList<QJsonObject> ReportsScreen::shownRows() const
{
    return filterReportRows(m_rows, m_reportFilter);
}

QString ReportsScreen::endpoint() const
{
    return reportsEndpoint(m_salesMode);
}

ui::RowView ReportsScreen::_rowView(const QJsonObject &row) const
{
    ui::RowView v;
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
    return v;
}

QString ReportsScreen::_rowTitle(const QJsonObject &row) const
{
    return itemName(row);
}

void ReportsScreen::_takeReport(const QJsonObject &report)
{
    m_report = report;
    ++m_reportRevision;
}

void ReportsScreen::_renderPanel()
{
    m_salesHost->setVisible(m_salesMode);
    if (m_salesMode)
        _renderSalesPanel();
}

void ReportsScreen::_renderSectionControls()
{
    const bool canAct = m_workspace.canAct();
    const bool sales = m_salesMode;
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
}

void ReportsScreen::_renderRowAction(const QJsonObject &)
{
    const bool canAct = m_workspace.canAct();
    m_updateItem->setEnabled(canAct);
    m_updateItem->setToolTip(canAct ? QString() : offlineTip());
}

commerce::CsvTable ReportsScreen::_csvTable() const
{
    if (m_salesMode)
        return commerce::dailySalesTable(m_days);
    return commerce::inventoryReportTable();
}

QString ReportsScreen::_exportKind() const
{
    if (m_salesMode)
        return u"daily-sales-"_s + QString::number(m_days);
    return u"inventory-report"_s;
}

void ReportsScreen::_renderSalesPanel()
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
        panel->addWidget(new SalesSummary(report, m_salesPanel));
        QList<std::pair<QString, QString>> amounts;
        for (const AmountCard &card : salesAmountCards(report))
            amounts.append({card.label, card.amount});
        panel->addWidget(new FigureCards(amounts, {}, u"salesAmounts"_s, m_salesPanel));
        auto *charts = new ReportCharts(report, m_salesPanel);
        charts->setDailyExport([this] { exportTable(); });
        panel->addWidget(charts);
    }
    m_salesHost->layout()->addWidget(m_salesPanel);
}

void ReportsScreen::setSalesMode(bool on)
{
    m_salesMode = on;
    if (!on)
        m_reportFilter = u"all"_s;
    _render();
    load();
}

void ReportsScreen::setDays(int days)
{
    m_days = days;
    load();
}

void ReportsScreen::setReportFilter(const QString &filter)
{
    m_reportFilter = filter;
    _render();
}

QCoro::Task<> ReportsScreen::printReport()
{
    // One job at a time: a press while the report is read and checked starts nothing.
    if (!m_workspace.canAct() || m_loading || m_printing)
        co_return;
    QPointer<ReportsScreen> self(this);
    m_printing = true;
    _renderControls();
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
    _renderControls();
    if (failed)
        _showMessage(*failed);
}

QCoro::Task<> ReportsScreen::updateItem(QJsonObject row)
{
    if (!m_workspace.canAct())
        co_return;
    QPointer<ReportsScreen> self(this);
    co_await inventoryDialog(this, m_workspace, m_services, row);
    if (self && _online())
        load();
}

} // namespace selvaro::features
