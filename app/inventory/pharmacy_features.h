#pragma once

#include "rules/catalog_record.h"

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

// The features screen in its "library" section: the shared medicine catalogue in three
// sources, searched as the pharmacist types and filtered by pack and dosage form, a page at a
// time. Entries already in the loaded stock are marked; the others can be selected (up to 50)
// and added in one batch. The first unfiltered page of a source is kept in the catalogue cache,
// so it is painted at once when the section opens, before the network answers.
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
    bool _isInPharmacyStock(const QString &name) const;
    QCoro::Task<> _openBatchImportDialog();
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

    QString endpoint() const;
    qint64 dataRevision() const { return m_revision; }
    const QString &section() const { return m_section; }
    const QString &source() const { return m_source; }
    const QString &committedSearch() const { return m_search; }
    const QList<QJsonObject> &rows() const { return m_rows; }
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
    void _build();
    void _render();
    void _renderControls();
    void _showMessage(const QString &text);
    bool _online() const;

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    const QString m_section;
    QString m_source = QStringLiteral("unified");
    QString m_search;
    QString m_pack;
    QString m_form;
    QList<QJsonObject> m_rows;
    QJsonObject m_libraryAnswer;
    QString m_nextCursor;
    int m_pageIndex = 0;
    QStringList m_pageCursors{QString()};
    bool m_loading = false;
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
};

} // namespace selvaro::inventory
