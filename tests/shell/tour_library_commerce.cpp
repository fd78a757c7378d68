// The library (each source and the batch import dialog) and the four commerce sections.
#include "screen_tour.h"

#include "commerce/pharmacy_commerce.h"
#include "features/medicine_library.h"
#include "shell/pharmacy_app.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "ui/business_dialog.h"
#include "workspace/pharmacy_workspace.h"

#include <QCoroTask>
#include <QListView>

using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

template<class Screen> Screen *openSection(selvaro::test::ScreenTour &tour, int index)
{
    tour.desk()->selectSection(index);
    Screen *screen = nullptr;
    tour.require(selvaro::test::waitUntil(
                     [&] {
                         screen =
                             tour.desk() ? tour.desk()->body()->findChild<Screen *>() : nullptr;
                         if (!screen && tour.desk())
                             screen = qobject_cast<Screen *>(tour.desk()->body());
                         return screen && !screen->loading() && !screen->rows().isEmpty();
                     },
                     seconds(20)),
                 "a library or commerce section did not load");
    return screen;
}

void chooseFirstRow(QWidget *screen, const QString &listName)
{
    if (auto *list = screen->findChild<QListView *>(listName);
        list && list->model()->rowCount() > 0)
        list->setCurrentIndex(list->model()->index(0, 0));
}

} // namespace

SELVARO_TOUR_STEP("40-library")
{
    // The frame's lost reply leaves an operation waiting for its outcome; settle it, so the
    // library shows its action controls as a pharmacist at work sees them.
    if (tour.workspace().pending())
        QCoro::waitFor(tour.workspace().checkPending());
    auto *library = openSection<selvaro::features::MedicineLibrary>(tour, 4);
    if (!library)
        return;
    chooseFirstRow(library, u"libraryList"_s);
    tour.visit(&tour.app(), u"40-library-unified"_s);
    for (const auto &[source, name] : {std::pair{u"medicines"_s, u"41-library-medicines"_s},
                                       std::pair{u"drugCatalog"_s, u"42-library-drugCatalog"_s}}) {
        library->setSource(source);
        tour.require(
            selvaro::test::waitUntil(
                [&] { return !library->loading() && !library->rows().isEmpty(); }, seconds(20)),
            "a library source did not load");
        chooseFirstRow(library, u"libraryList"_s);
        library->selectUnavailable(); // the drug guide's substances are not in the demo stock
        tour.visit(&tour.app(), name);
    }
    tour.require(!library->selection().isEmpty(), "nothing selected in the library");
    selvaro::test::waitUntil([&] { return tour.workspace().canAct(); }, seconds(10));
    tour.require(tour.workspace().canAct(), "the workspace cannot act in the library step");
    library->openBatchImportDialog();
    selvaro::test::spin(milliseconds(200));
    const auto dialogs = selvaro::ui::openBusinessDialogs();
    if (tour.require(!dialogs.isEmpty(), "no batch import dialog")) {
        tour.visit(dialogs.first(), u"43-batch-import"_s);
        dialogs.first()->closeNow();
    }
}

SELVARO_TOUR_STEP("70-commerce")
{
    const std::pair<int, const char16_t *> sections[] = {
        {7, u"70-offers"}, {8, u"71-duvo"}, {9, u"72-demand"}, {10, u"73-products"}};
    for (const auto &[index, name] : sections) {
        auto *screen = openSection<selvaro::commerce::PharmacyCommerce>(tour, index);
        if (!screen)
            continue;
        chooseFirstRow(screen, u"commerceList"_s);
        tour.visit(&tour.app(), QString::fromUtf16(name));
        if (index == 8 && !screen->shownRows().isEmpty()) {
            screen->decision(screen->shownRows().first(), u"liquidation"_s);
            selvaro::test::spin(milliseconds(200));
            const auto dialogs = selvaro::ui::openBusinessDialogs();
            if (tour.require(!dialogs.isEmpty(), "no decision dialog")) {
                tour.visit(dialogs.first(), u"71-duvo-decision"_s);
                dialogs.first()->dismiss();
                selvaro::test::spin(milliseconds(300));
            }
        }
    }
}
