#pragma once

#include "dialogs/export_dialog.h"
#include "rules/catalog_record.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace selvaro::commerce {
class PrintService;
}
namespace selvaro::platform {
struct Services;
}
namespace selvaro::ui {
class FloatingMessage;
class RowViewModel;
} // namespace selvaro::ui
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::inventory {

// The features screen, one class for three sections chosen at construction:
// - "library": the shared medicine catalogue in three sources, searched as the pharmacist types
//   and filtered by pack and dosage form, a page at a time. Entries already in the loaded stock
//   are marked; the others can be selected (up to 50) and added in one batch. The first
//   unfiltered page of a source is kept in the catalogue cache, so it is painted at once when
//   the section opens, before the network answers.
// - "reports": the inventory report with its warning signals and filters, or the sales report
//   of the last 7, 30 or 90 days with its figures and charts; both print on A4 and export.
// - "returns": return requests, settled returns and old requests, a page at a time, and the
//   entry point that records a return against a completed order.
// The three share one load cycle: a fresh load supersedes a running one, its answer is applied
// only while the screen, the pharmacy and the online phase are those it started with.
class PharmacyFeatures : public QWidget
{
    Q_OBJECT
public:
    PharmacyFeatures(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                     QString section, QWidget *parent = nullptr);
    ~PharmacyFeatures() override;

    // Fresh load unless more or page; paging is ignored while a load runs.
    QCoro::Task<> load(bool more = false, std::optional<int> page = std::nullopt);
    void searchLibrary(const QString &text, bool immediately = false);
    QCoro::Task<> openBatchImportDialog();
    // "إضافة إلى مخزوني": the stock editor prefilled from one entry.
    QCoro::Task<> addOne(QJsonObject record);
    // "تغيير / اقتراح صورة": a photo proposed for one entry; the entry shows it from then on.
    QCoro::Task<> proposePhoto(QJsonObject record);
    const QString &proposingId() const { return m_proposing; }
    void workspaceChanged();
    void setSource(const QString &source);
    void setPack(const QString &pack);
    void setDosageForm(const QString &form);
    void selectUnavailable();
    // Ticks or clears a loaded row's box (refused beyond 50 and for entries in stock).
    void setChecked(int row, bool checked);

    // Reports: the inventory report (sales mode off, filter reset to "all") or the sales report.
    void setSalesMode(bool on);
    void setDays(int days);
    // Filters the loaded inventory report rows by a signal ("all" shows every row).
    void setReportFilter(const QString &filter);
    // Reads the order and opens the return dialog when it is a completed current order.
    QCoro::Task<> openReturnOrder(QString orderId);
    // "طباعة تقرير A4": the inventory or the sales report of the chosen days. The button waits
    // ("جارٍ التحضير للطباعة…") while the report is read and checked; a press meanwhile is ignored.
    QCoro::Task<> printReport();
    bool printing() const { return m_printing; }
    // "تحديث بيانات الصنف": the stock editor for one report row, then a fresh load.
    QCoro::Task<> updateItem(QJsonObject row);
    // The whole table of the section (every page) to a CSV file the pharmacist picks.
    QCoro::Task<> exportTable();
    // Where exports are saved (the file dialog by default) and what prints (Qt's print preview
    // by default).
    void setSavePathChooser(dialogs::SavePathChooser chooser) { m_chooser = std::move(chooser); }
    void setPrintService(commerce::PrintService *service) { m_printService = service; }
    bool exporting() const { return m_exporting; }
    // The sales panel (rebuilt for every report; hidden outside sales mode); null until the
    // sales mode is first shown.
    QWidget *salesPanel() const { return m_salesPanel; }

    QString endpoint() const;
    qint64 dataRevision() const { return m_revision; }
    const QString &section() const { return m_section; }
    const QString &source() const { return m_source; }
    const QString &committedSearch() const { return m_search; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    // The rows on screen: those that pass the report filter.
    QList<QJsonObject> shownRows() const;
    const QString &reportFilter() const { return m_reportFilter; }
    bool salesMode() const { return m_salesMode; }
    int days() const { return m_days; }
    const std::optional<QJsonObject> &report() const { return m_report; }
    const QJsonObject &libraryAnswer() const { return m_libraryAnswer; }
    bool loading() const { return m_loading; }
    const QString &errorText() const { return m_error; }
    int pageIndex() const { return m_pageIndex; }
    const QStringList &pageCursors() const { return m_pageCursors; } // "" = none
    const QString &nextCursor() const { return m_nextCursor; }
    const CatalogSelection &selection() const { return m_selection; }
    const QMap<QString, QString> &photosUnderReview() const { return m_photos; }
    // When the rows on screen came from the cache (until the network answer replaces them).
    bool showingCached() const { return m_showingCached; }

Q_SIGNALS:
    // After the rows on screen changed (from the cache or the network).
    void rowsShown();
    void loadFinished();

private:
    bool _isInPharmacyStock(const QString &name) const;
    bool _isLibrary() const;
    void _build();
    void _buildLibrary(QVBoxLayout *column);
    void _buildLibraryTail(QVBoxLayout *column);
    void _buildReportControls(QVBoxLayout *column);
    void _buildReturnControls(QVBoxLayout *column);
    void _buildRecordTail(QVBoxLayout *column);
    QToolButton *_iconButton(ui::icons::Glyph glyph, const QString &tip, const QString &name);
    void _render();
    void _renderLibrary();
    void _renderRecords();
    void _renderControls();
    void _renderLibraryControls();
    void _renderRecordControls();
    void _renderSalesPanel();
    // The row of the list's current line, when there is one.
    std::optional<QJsonObject> _currentRow() const;
    void _showMessage(const QString &text);
    bool _online() const;

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    const QString m_section;
    QString m_source = QStringLiteral("unified");
    QString m_reportFilter = QStringLiteral("all");
    bool m_salesMode = false;
    int m_days = 30;
    std::optional<QJsonObject> m_report;
    qint64 m_reportRevision = 0; // raised for every report taken
    qint64 m_panelRevision = -1; // the report the sales panel shows
    QString m_search;
    QString m_pack;
    QString m_form;
    QList<QJsonObject> m_rows;
    QJsonObject m_libraryAnswer;
    QString m_nextCursor;
    int m_pageIndex = 0;
    QStringList m_pageCursors{QString()};
    bool m_loading = false;
    bool m_printing = false;
    bool m_showingCached = false;
    QString m_error;
    qint64 m_generation = 0;
    qint64 m_revision = 0;
    qint64 m_storedRevision = 0;
    QString m_pharmacyId;
    CatalogSelection m_selection;
    QMap<QString, QString> m_photos;
    QString m_proposing; // the entry whose photo proposal runs
    QTimer m_debounce;

    QComboBox *m_sourceBox = nullptr;
    QToolButton *m_refresh = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchButton = nullptr;
    QButtonGroup *m_packs = nullptr;
    QComboBox *m_formBox = nullptr;
    QPushButton *m_selectUnavailable = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_countLine = nullptr;
    QStackedWidget *m_stack = nullptr;
    ui::RowViewModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_currentName = nullptr;
    QPushButton *m_proposePhoto = nullptr;
    QPushButton *m_addOne = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selectionText = nullptr;
    QPushButton *m_clearSelection = nullptr;
    QPushButton *m_addSelection = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_pageText = nullptr;
    QPushButton *m_next = nullptr;
    ui::FloatingMessage *m_message = nullptr;
    QList<QJsonObject> m_shown; // reports and returns: the rows the list shows
    dialogs::SavePathChooser m_chooser;
    commerce::PrintService *m_printService = nullptr;
    bool m_exporting = false;

    // reports and returns
    QPushButton *m_print = nullptr;
    QPushButton *m_export = nullptr;
    QButtonGroup *m_modes = nullptr;
    QComboBox *m_periodBox = nullptr;
    QWidget *m_filterRow = nullptr;
    QButtonGroup *m_filters = nullptr;
    QLabel *m_filterNote = nullptr;
    QLineEdit *m_orderField = nullptr;
    QToolButton *m_orderGo = nullptr;
    QLabel *m_legacyNote = nullptr;
    QWidget *m_listFrame = nullptr;
    QWidget *m_salesHost = nullptr;
    QWidget *m_salesPanel = nullptr;
    QWidget *m_rowBar = nullptr;
    QPushButton *m_updateItem = nullptr;
    QToolButton *m_reviewReturn = nullptr;
    QPushButton *m_more = nullptr;
};

} // namespace selvaro::inventory
