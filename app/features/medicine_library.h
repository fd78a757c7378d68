#pragma once

#include "features/feature_section.h"
#include "rules/catalog_record.h"

#include <QMap>
#include <QStringList>
#include <QTimer>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace selvaro::features {

// The medicine library: the shared medicine catalogue in three sources, searched as the
// pharmacist types and filtered by pack and dosage form, a page at a time. Entries already in
// the loaded stock are marked; the others can be selected (up to 50) and added in one batch.
// The first unfiltered page of a source is kept in the catalogue cache, so it is painted at
// once when the section opens, before the network answers.
class MedicineLibrary final : public FeatureSection
{
    Q_OBJECT
public:
    MedicineLibrary(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                    QWidget *parent = nullptr);
    ~MedicineLibrary() override;

    // A fresh load, or the page of that index; paging is ignored while a load runs.
    QCoro::Task<> load(std::optional<int> page = std::nullopt);
    void searchLibrary(const QString &text, bool immediately = false);
    QCoro::Task<> openBatchImportDialog();
    // "إضافة إلى مخزوني": the stock editor prefilled from one entry.
    QCoro::Task<> addOne(QJsonObject record);
    // "تغيير / اقتراح صورة": a photo proposed for one entry; the entry shows it from then on.
    QCoro::Task<> proposePhoto(QJsonObject record);
    const QString &proposingId() const { return m_proposing; }
    void setPack(const QString &pack);
    void setDosageForm(const QString &form);
    void selectUnavailable();
    // Ticks or clears a loaded row's box (refused beyond 50 and for entries in stock).
    void setChecked(int row, bool checked);

    QString endpoint() const;
    const QString &committedSearch() const { return m_search; }
    const QJsonObject &libraryAnswer() const { return m_libraryAnswer; }
    int pageIndex() const { return m_pageIndex; }
    const QStringList &pageCursors() const { return m_pageCursors; } // "" = none
    const inventory::CatalogSelection &selection() const { return m_selection; }
    const QMap<QString, QString> &photosUnderReview() const { return m_photos; }
    // When the rows on screen came from the cache (until the network answer replaces them).
    bool showingCached() const { return m_showingCached; }

private:
    void _reload() override { load(); }
    bool _followsData() const override { return false; }
    void _pharmacyChanged() override;
    void _render() override;
    void _renderControls() override;
    void _build();
    void _buildControls(QVBoxLayout *column);
    void _buildTail(QVBoxLayout *column);
    bool _isInPharmacyStock(const QString &name) const;

    QString m_search;
    QString m_pack;
    QString m_form;
    QJsonObject m_libraryAnswer;
    int m_pageIndex = 0;
    QStringList m_pageCursors{QString()};
    bool m_showingCached = false;
    inventory::CatalogSelection m_selection;
    QMap<QString, QString> m_photos;
    QString m_proposing; // the entry whose photo proposal runs
    QTimer m_debounce;

    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchButton = nullptr;
    QButtonGroup *m_packs = nullptr;
    QComboBox *m_formBox = nullptr;
    QPushButton *m_selectUnavailable = nullptr;
    QLabel *m_countLine = nullptr;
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
};

} // namespace selvaro::features
