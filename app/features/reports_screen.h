#pragma once

#include "features/record_section.h"

class QButtonGroup;
class QComboBox;

namespace selvaro::commerce {
class PrintService;
}

namespace selvaro::features {

// The reports: the inventory report with its warning signals and filters, or the sales report
// of the last 7, 30 or 90 days with its figures and charts; both print on A4 and export.
class ReportsScreen final : public RecordSection
{
    Q_OBJECT
public:
    ReportsScreen(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                  QWidget *parent = nullptr);

    // The inventory report (sales mode off, filter reset to "all") or the sales report.
    void setSalesMode(bool on);
    void setDays(int days);
    // Filters the loaded inventory report rows by a signal ("all" shows every row).
    void setReportFilter(const QString &filter);
    // "طباعة تقرير A4": the inventory or the sales report of the chosen days. The button waits
    // ("جارٍ التحضير للطباعة…") while the report is read and checked; a press meanwhile is ignored.
    QCoro::Task<> printReport();
    bool printing() const { return m_printing; }
    // "تحديث بيانات الصنف": the stock editor for one report row, then a fresh load.
    QCoro::Task<> updateItem(QJsonObject row);
    // What prints (Qt's print preview by default).
    void setPrintService(commerce::PrintService *service) { m_printService = service; }
    // The sales panel (rebuilt for every report; hidden outside sales mode); null until the
    // sales mode is first shown.
    QWidget *salesPanel() const { return m_salesPanel; }

    // The rows on screen: those that pass the report filter.
    QList<QJsonObject> shownRows() const override;
    QString endpoint() const override;
    const QString &reportFilter() const { return m_reportFilter; }
    bool salesMode() const { return m_salesMode; }
    int days() const { return m_days; }
    const std::optional<QJsonObject> &report() const { return m_report; }

private:
    ui::RowView _rowView(const QJsonObject &row) const override;
    QString _rowTitle(const QJsonObject &row) const override;
    void _renderRowAction(const QJsonObject &row) override;
    void _renderSectionControls() override;
    void _renderPanel() override;
    bool _listAside() const override { return m_salesMode; }
    bool _readsReport() const override { return m_salesMode; }
    void _takeReport(const QJsonObject &report) override;
    void _dropReport() override { m_report.reset(); }
    commerce::CsvTable _csvTable() const override;
    QString _exportKind() const override;
    void _build();
    void _renderSalesPanel();

    QString m_reportFilter = QStringLiteral("all");
    bool m_salesMode = false;
    std::optional<QJsonObject> m_report;
    qint64 m_reportRevision = 0; // raised for every report taken
    qint64 m_panelRevision = -1; // the report the sales panel shows
    bool m_printing = false;
    commerce::PrintService *m_printService = nullptr;

    QPushButton *m_print = nullptr;
    QButtonGroup *m_modes = nullptr;
    QComboBox *m_periodBox = nullptr;
    QWidget *m_filterRow = nullptr;
    QButtonGroup *m_filters = nullptr;
    QLabel *m_filterNote = nullptr;
    QWidget *m_salesHost = nullptr;
    QWidget *m_salesPanel = nullptr;
    QPushButton *m_updateItem = nullptr;
};

} // namespace selvaro::features
