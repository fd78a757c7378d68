// The library section against the local back end: every source and its pages, search as you type
// in Latin and Arabic, the pack and form filters, the warm-cache first paint, and batch imports
// read back from the stock, with duplicates reported as skipped and bad lines sending nothing.
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/stock_editor.h"
#include "features/batch_import_dialog.h"
#include "features/medicine_library.h"
#include "rules/medicine_photo_rules.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "ui/business_dialog.h"
#include "ui/floating_message.h"
#include "ui/record_rows.h"
#include "workspace/catalog_cache_store.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::features::BatchImportDialog;
using selvaro::features::MedicineLibrary;
using selvaro::test::waitUntil;

namespace {

class LibraryTest : public selvaro::test::OnlineWorkspaceTest
{
protected:
    std::unique_ptr<MedicineLibrary> open()
    {
        auto screen = std::make_unique<MedicineLibrary>(*ws, services->services);
        screen->resize(1000, 800);
        screen->show();
        EXPECT_TRUE(idle(*screen));
        return screen;
    }
    static bool idle(MedicineLibrary &s)
    {
        return waitUntil([&] { return !s.loading() && !s.rows().isEmpty(); });
    }
    static QStringList ids(const MedicineLibrary &s)
    {
        QStringList out;
        for (const QJsonObject &r : s.rows())
            out << selvaro::inventory::catalogEntryId(r);
        return out;
    }
    static const selvaro::ui::RowViewModel &model(MedicineLibrary &s)
    {
        return *qobject_cast<selvaro::ui::RowViewModel *>(
            s.findChild<QListView *>(u"libraryList"_s)->model());
    }
    static BatchImportDialog *dialog()
    {
        BatchImportDialog *found = nullptr;
        waitUntil([&] {
            for (auto *d : selvaro::ui::openBusinessDialogs())
                found = found ? found : qobject_cast<BatchImportDialog *>(d);
            return found != nullptr;
        });
        return found;
    }
    QStringList stockNames(const QString &q)
    {
        const QJsonObject answer =
            QCoro::waitFor(gateway->get(u"inventory-search"_s, ws->pharmacyId(), {{u"q"_s, q}}));
        QStringList names;
        for (const QJsonValue &v : answer.value(u"rows"_s).toArray())
            names << v.toObject().value(u"medicineName"_s).toString();
        return names;
    }
};

TEST_F(LibraryTest, EverySourceLoadsAndPagesForwardAndBack)
{
    auto screen = open();
    for (const QString &source : QStringList{u"unified"_s, u"medicines"_s, u"drugCatalog"_s}) {
        SCOPED_TRACE(qPrintable(source));
        screen->setSource(source);
        ASSERT_TRUE(idle(*screen));
        EXPECT_EQ(screen->endpoint(), source == u"unified" ? u"catalog"_s : u"library"_s);
        const QStringList first = ids(*screen);
        EXPECT_EQ(first.size(), 25);
        EXPECT_FALSE(screen->findChild<QLabel *>(u"libraryCount"_s)->text().isEmpty());
        ASSERT_FALSE(screen->nextCursor().isEmpty());
        screen->findChild<QPushButton *>(u"libraryNext"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->pageIndex() == 1; }));
        const QStringList second = ids(*screen);
        EXPECT_EQ(second.size(), 25);
        for (const QString &id : second)
            EXPECT_FALSE(first.contains(id)) << qPrintable(id);
        EXPECT_EQ(screen->findChild<QLabel *>(u"libraryPage"_s)->text(), u"الصفحة 2"_s);
        screen->findChild<QPushButton *>(u"libraryPrevious"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->pageIndex() == 0; }));
        EXPECT_EQ(ids(*screen), first);
    }
}

TEST_F(LibraryTest, TypingSearchesAfterAPauseAndFiltersNarrowTheSource)
{
    auto screen = open();
    auto *field = screen->findChild<QLineEdit *>(u"librarySearch"_s);
    field->setText(u"بَنَادُول"_s);
    Q_EMIT field->textEdited(field->text());
    EXPECT_TRUE(screen->rows().isEmpty()); // reset at once, read after the pause
    ASSERT_TRUE(idle(*screen));
    EXPECT_EQ(screen->committedSearch(), u"بَنَادُول"_s);
    for (const QJsonObject &r : screen->rows())
        EXPECT_TRUE(r.value(u"name"_s).toString().startsWith(u"Panadol"_s))
            << qPrintable(r.value(u"name"_s).toString());
    EXPECT_TRUE(
        screen->findChild<QLabel *>(u"libraryCount"_s)->text().startsWith(u"دليل الأسماء: "_s));

    screen->searchLibrary(u"\"pan* OR"_s, true);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_TRUE(screen->errorText().isEmpty()) << qPrintable(screen->errorText());

    screen->searchLibrary({}, true);
    ASSERT_TRUE(idle(*screen));
    screen->setSource(u"drugCatalog"_s);
    ASSERT_TRUE(idle(*screen));
    screen->setPack(u"chronic"_s);
    EXPECT_EQ(screen->source(), u"unified"_s);
    ASSERT_TRUE(idle(*screen));
    screen->setDosageForm(u"أقراص"_s);
    ASSERT_TRUE(idle(*screen));
    for (const QJsonObject &r : screen->rows())
        EXPECT_TRUE(r.value(u"dosageForm"_s).toString().contains(u"أقراص"_s))
            << qPrintable(r.value(u"dosageForm"_s).toString());
}

TEST_F(LibraryTest, AWarmCachePaintsTheFirstPageBeforeTheNetworkAnswers)
{
    QTemporaryDir dir;
    selvaro::workspace::CatalogCacheStore cache(false, dir.path());
    ws->setCatalogCache(&cache);
    const QString file = cache.cacheFile(u"unified"_s);
    QStringList fromNetwork;
    {
        auto first = open();
        fromNetwork = ids(*first);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    }
    const QDateTime firstWrite = QFileInfo(file).lastModified();
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"catalog"_s}, {u"delayMs"_s, 1500}, {u"times"_s, 1}});
    auto second = std::make_unique<MedicineLibrary>(*ws, services->services);
    second->show();
    ASSERT_TRUE(waitUntil([&] { return second->showingCached(); }, 1000ms));
    EXPECT_TRUE(second->loading());
    EXPECT_EQ(ids(*second), fromNetwork);
    ASSERT_TRUE(waitUntil([&] { return !second->loading(); }));
    EXPECT_FALSE(second->showingCached());
    EXPECT_EQ(ids(*second), fromNetwork);

    // Searched or filtered pages are neither read from nor written to the cache.
    // (Clearing the search in between would read the unfiltered page, which is cached.) The
    // network page's own write, which nobody waits for, lands first.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).lastModified() != firstWrite; }));
    ASSERT_TRUE(QFile::remove(file));
    second->searchLibrary(u"pan"_s, true);
    ASSERT_TRUE(idle(*second));
    EXPECT_FALSE(QFile::exists(file));
    second->setPack(u"essential"_s);
    ASSERT_TRUE(idle(*second));
    EXPECT_FALSE(QFile::exists(file));
    ws->setCatalogCache(nullptr);
}

TEST_F(LibraryTest, ABatchIsAddedReadBackAndItsDuplicatesReportedAsSkipped)
{
    auto screen = open();
    screen->searchLibrary(u"Retard"_s, true);
    ASSERT_TRUE(idle(*screen));
    QList<int> free;
    for (int i = 0; i < screen->rows().size() && free.size() < 2; ++i) {
        if (model(*screen).rows().at(i).checkEnabled)
            free << i;
    }
    ASSERT_EQ(free.size(), 2);
    QStringList names;
    for (int i : free) {
        screen->setChecked(i, true);
        names << selvaro::inventory::catalogName(screen->rows().at(i));
    }
    const QString twinBarcode = screen->rows().at(free.first()).value(u"barcode"_s).toString();
    // The same entry in the web site's library has the same barcode: the back end skips it.
    screen->setSource(u"medicines"_s);
    ASSERT_TRUE(idle(*screen));
    for (int i = 0; i < screen->rows().size(); ++i) {
        if (screen->rows().at(i).value(u"barcode"_s).toString() == twinBarcode)
            screen->setChecked(i, true);
    }
    ASSERT_EQ(screen->selection().size(), 3);
    EXPECT_TRUE(screen->findChild<QWidget *>(u"librarySelectionBar"_s)->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>(u"librarySelectionText"_s)->text(),
              u"تم تحديد 3 أصناف (الحد الأقصى 50 للدفعة)"_s);

    screen->findChild<QPushButton *>(u"libraryAddSelection"_s)->click();
    BatchImportDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), u"إضافة 3 أصناف إلى المخزون"_s);
    d->defaultQuantity()->setText(u"6"_s);
    d->findChild<QPushButton *>(u"batchApplyAll"_s)->click();
    d->findChild<QPushButton *>(u"batchConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->selection().isEmpty(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(ws->lastResult()->value(u"added"_s).toInt(), 2);
    EXPECT_EQ(ws->lastResult()->value(u"skipped"_s).toInt(), 1);
    EXPECT_EQ(screen->findChild<selvaro::ui::FloatingMessage *>()->text(),
              u"تمت إضافة صنفين إلى المخزون (تم تخطي مكرر واحد)."_s);
    for (const QString &name : names)
        EXPECT_TRUE(stockNames(name).contains(name)) << qPrintable(name);

    // The new stock marks the entries as available, and they can no longer be selected.
    screen->setSource(u"unified"_s);
    ASSERT_TRUE(waitUntil([&] {
        return !screen->loading() && !screen->rows().isEmpty() && ws->inventory().size() > 0;
    }));
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < screen->rows().size(); ++i) {
            if (selvaro::inventory::catalogName(screen->rows().at(i)) == names.first())
                return model(*screen).rows().at(i).chips.contains(u"متوفر بمخزونك"_s) &&
                       !model(*screen).rows().at(i).checkEnabled;
        }
        return false;
    }));
}

namespace {

// The first entry not yet in stock, made the current line of the list.
int chooseFreeEntry(MedicineLibrary &screen, const selvaro::ui::RowViewModel &rows)
{
    auto *list = screen.findChild<QListView *>(u"libraryList"_s);
    for (int i = 0; i < rows.rows().size(); ++i) {
        if (rows.rows().at(i).checkEnabled) {
            list->setCurrentIndex(list->model()->index(i, 0));
            return i;
        }
    }
    return -1;
}

} // namespace

TEST_F(LibraryTest, OneEntryOpensThePrefilledEditorAndReadsBackFromTheStock)
{
    auto screen = open();
    screen->searchLibrary(u"Rapid"_s, true);
    ASSERT_TRUE(idle(*screen));
    auto *add = screen->findChild<QPushButton *>(u"libraryAddOne"_s);
    EXPECT_FALSE(add->isEnabled()); // no current line yet
    const int row = chooseFreeEntry(*screen, model(*screen));
    ASSERT_GE(row, 0);
    const QJsonObject entry = screen->rows().at(row);
    const QString name = selvaro::inventory::catalogName(entry);
    ASSERT_TRUE(add->isEnabled());
    add->click();

    selvaro::inventory::StockEditor *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *d : selvaro::ui::openBusinessDialogs())
            editor = editor ? editor : qobject_cast<selvaro::inventory::StockEditor *>(d);
        return editor != nullptr;
    }));
    EXPECT_FALSE(editor->row().has_value());
    EXPECT_EQ(editor->text(u"medicineName"_s), name);
    EXPECT_EQ(editor->text(u"barcode"_s), entry.value(u"barcode"_s).toString());
    editor->setText(u"stock"_s, u"7"_s);
    editor->setText(u"price"_s, u"3.500"_s);
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return stockNames(name).contains(name); }));
    ASSERT_TRUE(waitUntil([&] {
        return !screen->loading() && ws->inventory().size() > 0 &&
               model(*screen).rows().size() > row &&
               model(*screen).rows().at(row).chips.contains(u"متوفر بمخزونك"_s);
    }));
}

TEST_F(LibraryTest, AProposedPhotoIsShownOnItsEntryAsUnderReview)
{
    auto screen = open();
    const int row = chooseFreeEntry(*screen, model(*screen));
    ASSERT_GE(row, 0);
    const QString id = selvaro::inventory::catalogEntryId(screen->rows().at(row));
    // Every entry draws its thumbnail; before the proposal this one has no photo of its own.
    EXPECT_TRUE(model(*screen).rows().at(row).customIllustration);
    EXPECT_FALSE(screen->photosUnderReview().contains(id));

    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "PNG"));
    using selvaro::inventory::ProductImageActions;
    ProductImageActions::pickImage = [png]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return png;
    };
    auto *propose = screen->findChild<QPushButton *>(u"libraryProposePhoto"_s);
    ASSERT_TRUE(propose->isEnabled());
    propose->click();
    const bool proposed = waitUntil([&] {
        return screen->proposingId().isEmpty() && screen->photosUnderReview().contains(id);
    });
    ProductImageActions::pickImage = &ProductImageActions::defaultPickImage;
    ASSERT_TRUE(proposed);
    EXPECT_TRUE(propose->isEnabled());
    EXPECT_TRUE(model(*screen).rows().at(row).chips.contains(u"صورة قيد المراجعة"_s));
    // The stored photo takes the illustration's place.
    EXPECT_TRUE(selvaro::inventory::isValidStoragePhotoUrl(
        screen->photosUnderReview().value(id),
        selvaro::inventory::MedicineImageCache::shared().storageHost()))
        << qPrintable(screen->photosUnderReview().value(id));
    EXPECT_FALSE(screen->findChild<selvaro::ui::FloatingMessage *>()->text().isEmpty());
}

TEST_F(LibraryTest, ABadLineNamesTheEntryAndSendsNothing)
{
    auto screen = open();
    screen->searchLibrary(u"Night"_s, true);
    ASSERT_TRUE(idle(*screen));
    screen->selectUnavailable();
    ASSERT_FALSE(screen->selection().isEmpty());
    const int selected = screen->selection().size();
    const QString firstName =
        selvaro::inventory::catalogName(screen->selection().records().first());
    const auto before = ws->lastResult();
    screen->findChild<QPushButton *>(u"libraryAddSelection"_s)->click();
    BatchImportDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    d->priceField(0)->setText(u"٥"_s);
    d->findChild<QPushButton *>(u"batchConfirm"_s)->click();
    EXPECT_EQ(d->errorText(), u"تأكد من إدخال سعر (> 0) وكمية (>= 0) صحيحة للصنف: "_s + firstName);
    EXPECT_FALSE(ws->sending());
    EXPECT_EQ(ws->lastResult(), before);
    // Removing every entry leaves nothing to confirm.
    while (d->entryCount() > 0)
        d->removeEntry(0);
    EXPECT_FALSE(d->findChild<QPushButton *>(u"batchConfirm"_s)->isEnabled());
    EXPECT_FALSE(d->findChild<QLabel *>(u"batchEmpty"_s)->isHidden());
    d->findChild<QPushButton *>(u"batchCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return selvaro::ui::openBusinessDialogs().isEmpty(); }));
    EXPECT_EQ(screen->selection().size(), selected);
}

TEST_F(LibraryTest, PagingWaitsForARunningLoadAndAnotherPharmacyEmptiesTheSelection)
{
    auto screen = open();
    ASSERT_FALSE(screen->nextCursor().isEmpty());
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"catalog"_s}, {u"delayMs"_s, 600}, {u"times"_s, 1}});
    screen->load();
    ASSERT_TRUE(screen->loading());
    screen->load(1); // ignored while the fresh load runs
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_EQ(screen->pageIndex(), 0);

    screen->setSource(u"drugCatalog"_s);
    ASSERT_TRUE(idle(*screen));
    screen->selectUnavailable();
    ASSERT_FALSE(screen->selection().isEmpty());
    const QString other = backend().pharmacyId(0, 1);
    QCoro::waitFor(ws->reconnect(other));
    ASSERT_TRUE(waitUntil([&] {
        return ws->phase() == selvaro::workspace::ConnectionPhase::online &&
               ws->pharmacyId() == other;
    }));
    ASSERT_TRUE(waitUntil([&] {
        return screen->selection().isEmpty() && !screen->loading() && !screen->rows().isEmpty();
    }));
}

} // namespace
