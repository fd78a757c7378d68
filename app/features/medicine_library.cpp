#include "features/medicine_library.h"

#include "common/json_fields.h"
#include "common/timings.h"
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/stock_editor.h"
#include "features/batch_import_dialog.h"
#include "platform/services.h"
#include "rules/medicine_photo_rules.h"
#include "rules/report_rules.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/record_rows.h"
#include "ui/theme.h"
#include "workspace/catalog_cache_store.h"
#include "workspace/pharmacy_workspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;
namespace icons = ui::icons;

namespace {

// The library's rows draw the entry's thumbnail (its stored photo, or the illustration its name
// and form choose) in the illustration's place.
class LibraryRowDelegate final : public ui::RowViewDelegate
{
public:
    LibraryRowDelegate(std::function<QJsonObject(int)> displayOf, QObject *parent)
        : ui::RowViewDelegate(parent), m_displayOf(std::move(displayOf))
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        ui::RowViewDelegate::paint(painter, option, index);
        const auto *model = qobject_cast<const ui::RowViewModel *>(index.model());
        if (!model || index.row() >= model->rows().size())
            return;
        const ui::RowView &view = model->rows().at(index.row());
        if (view.customIllustration)
            paintMedicineThumbnail(painter, illustrationRect(option, view),
                                   m_displayOf(index.row()), MedicineImageCache::shared());
    }

private:
    std::function<QJsonObject(int)> m_displayOf;
};

} // namespace

MedicineLibrary::MedicineLibrary(workspace::PharmacyWorkspace &workspace,
                                 const platform::Services &services, QWidget *parent)
    : FeatureSection(workspace, services, u"library"_s, u"unified"_s, parent)
{
    setObjectName(u"medicineLibrary"_s);
    ProductImageActions::usePicker(&services.photos);
    MedicineImageCache::shared().configure(services.settings);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(services.timings.librarySearchDebounce);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (_online())
            load();
    });
    _build();
    // The in-stock marks follow the loaded stock; the rows themselves do not reload for it.
    connect(&m_workspace, &workspace::PharmacyWorkspace::inventoryChanged, this,
            &MedicineLibrary::_render);
    _start();
}

MedicineLibrary::~MedicineLibrary()
{
    m_debounce.stop();
}

QString MedicineLibrary::endpoint() const
{
    return libraryEndpoint(m_source);
}

bool MedicineLibrary::_isInPharmacyStock(const QString &name) const
{
    return isInPharmacyStock(name, m_workspace.inventory());
}

void MedicineLibrary::_build()
{
    // The content keeps at least 550 pixels of height and scrolls in a lower window.
    QVBoxLayout *column = ui::scrollingColumn(this, 550);
    _buildControls(column);
    _buildStatus(column);
    m_countLine = ui::makeLabel({}, u"muted"_s, this);
    m_countLine->setObjectName(u"libraryCount"_s);
    m_countLine->setWordWrap(true);
    column->addWidget(m_countLine);
    _buildList(column, u"أصناف المكتبة"_s);
    _buildTail(column);
    _finishFrame();
}

void MedicineLibrary::_buildControls(QVBoxLayout *column)
{
    auto *controls = new QHBoxLayout;
    controls->addWidget(_sourceMenu(u"مصدر المكتبة"_s, librarySources(), 320));
    controls->addStretch(1);
    controls->addWidget(_refreshButton());
    column->addLayout(controls);

    auto *searchRow = new QHBoxLayout;
    m_searchField = _glyphField(searchRow, icons::search, u"librarySearch"_s,
                                u"اكتب اسم الدواء أو الباركود • بحث تلقائي"_s,
                                u"بحث في مكتبة الأدوية"_s);
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString &text) { searchLibrary(text); });
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { searchLibrary(m_searchField->text(), true); });
    m_searchButton = _iconButton(icons::arrowForward, u"بحث"_s, u"librarySearchGo"_s);
    connect(m_searchButton, &QToolButton::clicked, this,
            [this] { searchLibrary(m_searchField->text(), true); });
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);

    QHBoxLayout *filters = new QHBoxLayout;
    m_packs = new QButtonGroup(this);
    m_packs->setExclusive(true);
    int packIndex = 0;
    for (const Choice &c : libraryPacks()) {
        auto *chip = ui::makeButton(c.label, u"outlined"_s, u"libraryPack"_s, this);
        chip->setCheckable(true);
        chip->setChecked(c.value.isEmpty());
        chip->setProperty("pack", c.value);
        chip->setMinimumWidth(chip->fontMetrics().horizontalAdvance(c.label) + 48);
        m_packs->addButton(chip, packIndex++);
        filters->addWidget(chip);
    }
    connect(m_packs, &QButtonGroup::idClicked, this,
            [this](int id) { setPack(m_packs->button(id)->property("pack").toString()); });
    m_formBox = new QComboBox(this);
    m_formBox->setObjectName(u"libraryDosageForm"_s);
    m_formBox->setAccessibleName(u"كل الأشكال"_s);
    for (const Choice &c : libraryDosageForms())
        m_formBox->addItem(c.label, c.value);
    connect(m_formBox, &QComboBox::activated, this,
            [this](int index) { setDosageForm(m_formBox->itemData(index).toString()); });
    filters->addStretch(1);
    column->addLayout(filters);
    filters = new QHBoxLayout;
    filters->addWidget(m_formBox);
    filters->addStretch(1);
    m_selectUnavailable = ui::makeButton(u"تحديد غير المتوفرة في الصفحة"_s, u"text"_s,
                                         u"librarySelectUnavailable"_s, this);
    connect(m_selectUnavailable, &QPushButton::clicked, this, &MedicineLibrary::selectUnavailable);
    filters->addWidget(m_selectUnavailable);
    column->addLayout(filters);
}

void MedicineLibrary::_buildTail(QVBoxLayout *column)
{
    const auto &theme = ui::currentTheme();
    connect(m_model, &ui::RowViewModel::checkRequested, this, &MedicineLibrary::setChecked);
    QAbstractItemDelegate *plainDelegate = m_list->itemDelegate();
    m_list->setItemDelegate(new LibraryRowDelegate(
        [this](int row) {
            if (row < 0 || row >= m_rows.size())
                return QJsonObject();
            const QJsonObject &record = m_rows.at(row);
            return displayRecord(record, m_photos.value(catalogEntryId(record)));
        },
        m_list));
    delete plainDelegate;
    connect(&MedicineImageCache::shared(), &MedicineImageCache::imageArrived, m_list->viewport(),
            qOverload<>(&QWidget::update));

    // What the chosen line offers: its name, the photo proposal and adding it alone.
    auto *current = new QHBoxLayout;
    m_currentName = ui::makeLabel({}, u"strong"_s, this);
    m_currentName->setObjectName(u"libraryCurrent"_s);
    current->addWidget(m_currentName, 1);
    m_proposePhoto =
        ui::makeButton(u"تغيير / اقتراح صورة"_s, u"outlined"_s, u"libraryProposePhoto"_s, this);
    m_proposePhoto->setIcon(icons::icon(icons::addPhoto, theme.primary, 18));
    connect(m_proposePhoto, &QPushButton::clicked, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && current.row() < m_rows.size())
            proposePhoto(m_rows.at(current.row()));
    });
    current->addWidget(m_proposePhoto);
    m_addOne = ui::makeButton(u"إضافة إلى مخزوني"_s, u"tonal"_s, u"libraryAddOne"_s, this);
    connect(m_addOne, &QPushButton::clicked, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && current.row() < m_rows.size())
            addOne(m_rows.at(current.row()));
    });
    current->addWidget(m_addOne);
    column->addLayout(current);

    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(u"librarySelectionBar"_s);
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectionText = ui::makeLabel({}, u"pill"_s, m_selectionBar);
    m_selectionText->setObjectName(u"librarySelectionText"_s);
    bar->addWidget(m_selectionText);
    bar->addStretch(1);
    m_clearSelection =
        ui::makeButton(u"مسح التحديد"_s, u"text"_s, u"libraryClearSelection"_s, m_selectionBar);
    connect(m_clearSelection, &QPushButton::clicked, this, [this] {
        m_selection.clear();
        _render();
    });
    bar->addWidget(m_clearSelection);
    m_addSelection = ui::makeButton(u"إضافة المحدد للمخزون"_s, u"filled"_s,
                                    u"libraryAddSelection"_s, m_selectionBar);
    connect(m_addSelection, &QPushButton::clicked, this, [this] { openBatchImportDialog(); });
    bar->addWidget(m_addSelection);
    column->addWidget(m_selectionBar);

    auto *pages = new QHBoxLayout;
    m_previous = ui::makeButton(u"الصفحة السابقة"_s, u"outlined"_s, u"libraryPrevious"_s, this);
    connect(m_previous, &QPushButton::clicked, this, [this] { load(m_pageIndex - 1); });
    m_pageText = ui::makeLabel({}, u"muted"_s, this);
    m_pageText->setObjectName(u"libraryPage"_s);
    m_next = ui::makeButton(u"الصفحة التالية"_s, u"outlined"_s, u"libraryNext"_s, this);
    connect(m_next, &QPushButton::clicked, this, [this] { load(m_pageIndex + 1); });
    pages->addStretch(1);
    pages->addWidget(m_previous);
    pages->addWidget(m_pageText);
    pages->addWidget(m_next);
    pages->addStretch(1);
    column->addLayout(pages);
}

QCoro::Task<> MedicineLibrary::load(std::optional<int> page)
{
    m_debounce.stop();
    const bool fresh = !page;
    if (!_online() || (!fresh && m_loading))
        co_return;
    QString cursor;
    if (page) {
        if (*page < 0 || *page >= m_pageCursors.size())
            co_return;
        cursor = m_pageCursors.at(*page);
    }
    const QString pharmacy = m_workspace.pharmacyId();
    const QString source = m_source;
    const bool cacheable = fresh && m_search.isEmpty() && m_pack.isEmpty() && m_form.isEmpty();
    const qint64 g = _beginLoad();
    if (fresh) {
        if (!(cacheable && !m_rows.isEmpty())) {
            m_rows.clear();
            m_showingCached = false;
        }
        m_nextCursor.clear();
        m_pageIndex = 0;
        m_pageCursors = QStringList{QString()};
    }
    _render();
    QPointer<MedicineLibrary> self(this);
    workspace::CatalogCacheStore *cache = m_workspace.catalogCache();
    if (cacheable && m_rows.isEmpty() && cache) {
        const std::optional<QJsonObject> entry = co_await cache->readAsync(source);
        if (!self || !_current(g, pharmacy))
            co_return;
        const QJsonValue payload = entry ? entry->value("payload"_L1) : QJsonValue();
        if (payload.isObject() && m_rows.isEmpty()) {
            m_libraryAnswer = payload.toObject();
            m_rows = rowsOf(m_libraryAnswer);
            m_nextCursor = cursorOf(m_libraryAnswer);
            if (!m_nextCursor.isEmpty() && m_pageCursors == QStringList{QString()})
                m_pageCursors << m_nextCursor;
            m_showingCached = true;
            _render();
            Q_EMIT rowsShown();
        }
    }
    api::Query query{{u"source"_s, source}, {u"q"_s, m_search},
                     {u"days"_s, QString::number(kDefaultDays)}};
    if (!m_pack.isEmpty())
        query.append({u"pack"_s, m_pack});
    if (!m_form.isEmpty())
        query.append({u"dosageForm"_s, m_form});
    if (!cursor.isEmpty())
        query.append({u"cursor"_s, cursor});
    const QString path = libraryEndpoint(source);
    const std::optional<QJsonObject> answer = co_await _fetch(path, pharmacy, query, g);
    if (!answer)
        co_return;
    if (cacheable && cache)
        cache->write(source, *answer);
    m_libraryAnswer = *answer;
    m_rows = rowsOf(*answer);
    m_showingCached = false;
    m_nextCursor = cursorOf(*answer);
    m_pageIndex = page.value_or(0);
    m_pageCursors = m_pageCursors.mid(0, m_pageIndex + 1);
    if (!m_nextCursor.isEmpty())
        m_pageCursors << m_nextCursor;
    _finishLoad();
}

void MedicineLibrary::searchLibrary(const QString &text, bool immediately)
{
    m_debounce.stop();
    ++m_generation;
    m_search = text.trimmed();
    m_rows.clear();
    m_showingCached = false;
    m_nextCursor.clear();
    m_pageIndex = 0;
    m_pageCursors = QStringList{QString()};
    m_loading = false;
    m_error.clear();
    _render();
    if (immediately) {
        if (_online())
            load();
    } else {
        m_debounce.start();
    }
}

void MedicineLibrary::setPack(const QString &pack)
{
    m_pack = pack;
    if (!m_pack.isEmpty() && m_source == "drugCatalog"_L1)
        m_source = u"unified"_s;
    load();
    _render();
}

void MedicineLibrary::setDosageForm(const QString &form)
{
    m_form = form;
    load();
}

void MedicineLibrary::selectUnavailable()
{
    m_selection.addUnavailable(m_rows, m_workspace.inventory());
    _render();
}

void MedicineLibrary::setChecked(int row, bool checked)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QJsonObject &record = m_rows.at(row);
    if (!checked)
        m_selection.remove(catalogEntryId(record));
    else if (m_workspace.canAct() && !_isInPharmacyStock(catalogName(record)))
        m_selection.add(record);
    _render();
}

QCoro::Task<> MedicineLibrary::openBatchImportDialog()
{
    if (m_selection.isEmpty() || !m_workspace.canAct())
        co_return;
    const Records records = m_selection.records();
    QPointer<MedicineLibrary> self(this);
    auto *dialog = new BatchImportDialog(m_workspace, records, m_photos, window());
    const std::optional<QVariant> result = co_await ui::businessDialog(this, dialog);
    if (!self || !result || !result->toBool())
        co_return;
    const auto [added, skipped] = batchCounts(m_workspace.lastResult(), int(records.size()));
    m_selection.clear();
    _showMessage(batchResultText(added, skipped));
    _render();
    if (_online())
        load(m_pageIndex);
}

void MedicineLibrary::_pharmacyChanged()
{
    m_selection.clear();
    m_photos.clear();
}

QCoro::Task<> MedicineLibrary::addOne(QJsonObject record)
{
    if (!m_workspace.canAct())
        co_return;
    const QJsonObject display = displayRecord(record, m_photos.value(catalogEntryId(record)));
    co_await inventoryDialog(this, m_workspace, m_services, std::nullopt,
                             librarySeed(record, display));
}

QCoro::Task<> MedicineLibrary::proposePhoto(QJsonObject record)
{
    if (!m_workspace.canAct() || !m_proposing.isEmpty())
        co_return;
    QPointer<MedicineLibrary> self(this);
    const QString id = catalogEntryId(record);
    const QString pharmacy = m_pharmacyId;
    m_proposing = id;
    _renderControls();
    const PhotoActionResult result =
        co_await ProductImageActions::proposeLibraryPhoto(m_workspace, record, m_source);
    if (!self)
        co_return;
    m_proposing.clear();
    // A proposal that finishes after a pharmacy change belongs to no entry on screen.
    if (result.ok && result.imageUrl && pharmacy == m_pharmacyId)
        m_photos.insert(id, *result.imageUrl);
    _render();
    if (!result.cancelled && !result.message.isEmpty())
        _showMessage(result.message);
}

void MedicineLibrary::_render()
{
    QList<ui::RowView> views;
    views.reserve(m_rows.size());
    const bool canAct = m_workspace.canAct();
    for (const QJsonObject &record : m_rows) {
        const QString id = catalogEntryId(record);
        ui::RowView v;
        v.title = catalogName(record);
        const bool inStock = _isInPharmacyStock(v.title);
        if (m_photos.contains(id))
            v.chips << u"صورة قيد المراجعة"_s;
        if (inStock)
            v.chips << u"متوفر بمخزونك"_s;
        const QString detail = catalogDetailLine(record);
        if (!detail.isEmpty())
            v.lines << detail;
        const QString description = textOf(record.value("description"_L1)).trimmed();
        if (!description.isEmpty())
            v.lines << description;
        v.checkable = true;
        v.checked = m_selection.contains(id);
        v.checkEnabled = !inStock && canAct;
        v.illustration = true;
        // Every entry draws its thumbnail: the stored photo, or the illustration chosen from
        // its name and form.
        v.customIllustration = true;
        views << v;
    }
    m_model->setRows(views);
    _showListOrPanel(!m_rows.isEmpty());
    _renderControls();
}

void MedicineLibrary::_renderControls()
{
    FeatureSection::_renderControls();
    const bool canAct = m_workspace.canAct();
    m_searchButton->setEnabled(canAct && !m_loading);
    for (QAbstractButton *chip : m_packs->buttons()) {
        chip->setEnabled(!m_loading);
        ui::setChosen(chip, chip->property("pack").toString() == m_pack);
    }
    m_formBox->setEnabled(!m_loading);
    m_selectUnavailable->setEnabled(!m_loading && !m_rows.isEmpty());
    const QString count =
        libraryCountLine(m_source, m_libraryAnswer, int(m_rows.size()), m_loading);
    m_countLine->setText(count);
    m_countLine->setVisible(!count.isEmpty());

    const QModelIndex current = m_list->currentIndex();
    const bool hasCurrent = current.isValid() && current.row() < m_rows.size();
    m_currentName->setText(hasCurrent ? catalogName(m_rows.at(current.row())) : QString());
    m_proposePhoto->setEnabled(hasCurrent && canAct && m_proposing.isEmpty());
    m_addOne->setEnabled(hasCurrent && canAct);
    m_selectionBar->setVisible(!m_selection.isEmpty());
    m_selectionText->setText(selectionText(m_selection.size()));
    m_clearSelection->setEnabled(!m_workspace.sending());
    m_addSelection->setEnabled(canAct && !m_workspace.sending());
    m_previous->setEnabled(!m_loading && m_pageIndex > 0);
    m_pageText->setText(u"الصفحة "_s + QString::number(m_pageIndex + 1));
    m_next->setEnabled(!m_loading && !m_nextCursor.isEmpty());
}

} // namespace selvaro::features
