#pragma once

#include "dialogs/export_dialog.h"
#include "features/feature_section.h"
#include "rules/csv_export.h"
#include "ui/record_rows.h"

#include <optional>

class QPushButton;

namespace selvaro::features {

// The tooltip of a control that needs the server.
QString offlineTip();

// What the reports and the returns share beyond the frame: rows read page by page and merged
// by id, the bar of the chosen row with the section's action, "تحميل الصفحة التالية", and the
// export of the whole table (every page) to a CSV file the pharmacist picks.
class RecordSection : public FeatureSection
{
    Q_OBJECT
public:
    // A fresh load, or the next page appended; paging is ignored while a load runs.
    QCoro::Task<> load(bool more = false);
    QCoro::Task<> exportTable();
    // Where exports are saved (the file dialog by default).
    void setSavePathChooser(dialogs::SavePathChooser chooser) { m_chooser = std::move(chooser); }
    bool exporting() const { return m_exporting; }

    // The path the section reads now.
    virtual QString endpoint() const = 0;
    // The rows on screen.
    virtual QList<QJsonObject> shownRows() const { return m_rows; }

protected:
    RecordSection(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                  QString name, QString source, QWidget *parent);

    void _reload() override { load(); }
    void _render() override;
    void _renderControls() override;
    // The row list's view of one row, and the bar's title for it.
    virtual ui::RowView _rowView(const QJsonObject &row) const = 0;
    virtual QString _rowTitle(const QJsonObject &row) const = 0;
    // The bar's action for the chosen row.
    virtual void _renderRowAction(const QJsonObject &row) = 0;
    // The section's own controls, after the frame's.
    virtual void _renderSectionControls() = 0;
    // What the section shows beside its list, drawn after the rows.
    virtual void _renderPanel() {}
    // Whether the list is put aside (the sales report shows its panel instead).
    virtual bool _listAside() const { return false; }
    // The sales report is read as one answer instead of pages of rows.
    virtual bool _readsReport() const { return false; }
    virtual void _takeReport(const QJsonObject &) {}
    // A fresh load starts without the previous report.
    virtual void _dropReport() {}
    virtual commerce::CsvTable _csvTable() const = 0;
    virtual QString _exportKind() const = 0;

    // "تصدير CSV".
    QPushButton *_exportButton();
    // The chosen row's bar holding `action`, then the next page's button.
    void _buildTail(QVBoxLayout *column, QWidget *action);
    // The row of the list's current line, when there is one.
    std::optional<QJsonObject> _currentRow() const;

    int m_days = kDefaultDays;
    QList<QJsonObject> m_shown; // the rows the list shows
    dialogs::SavePathChooser m_chooser;
    bool m_exporting = false;

    QPushButton *m_export = nullptr;
    QWidget *m_rowBar = nullptr;
    QLabel *m_currentName = nullptr;
    QPushButton *m_more = nullptr;
};

} // namespace selvaro::features
