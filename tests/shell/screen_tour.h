#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace selvaro::shell {
class PharmacyApp;
class WorkspaceScreen;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::test {

class BackendProcess;

// A walk through every screen of the program against the local back end's demo data: the
// sign-in screen, the reset dialog, the connecting page, the offline panel, the desk and then
// every registered step. Each moment is handed to the tour's visitor in the light and the dark
// theme: scripts/screens saves it as a PNG, the accessibility test checks its controls.
class ScreenTour
{
public:
    // visit(widget, name): name ends in "-light" or "-dark".
    using Visitor = std::function<void(QWidget *widget, const QString &name)>;

    ScreenTour(shell::PharmacyApp &app, workspace::PharmacyWorkspace &workspace,
               BackendProcess &backend, Visitor visitor);

    shell::PharmacyApp &app() const { return m_app; }
    workspace::PharmacyWorkspace &workspace() const { return m_workspace; }
    BackendProcess &backend() const { return m_backend; }
    // The desk while the workspace is online, else nullptr.
    shell::WorkspaceScreen *desk() const;

    // One moment, in both themes. Give each a name that sorts where it belongs ("12-…").
    void visit(QWidget *widget, const QString &name);
    // Counts a failure with what went wrong; returns ok.
    bool require(bool ok, const char *what);
    int failures() const { return m_failures; }

    // Runs the whole tour; false when a step could not reach its screen.
    bool run();

private:
    shell::PharmacyApp &m_app;
    workspace::PharmacyWorkspace &m_workspace;
    BackendProcess &m_backend;
    Visitor m_visitor;
    int m_failures = 0;
};

// A step of the tour, run with the desk online, after the frame's own moments; steps run in
// the order of their keys. Each screen group registers its steps in its own file:
//   SELVARO_TOUR_STEP("20-inventory") { tour.desk()->selectSection(1); tour.visit(...); }
using TourStep = void (*)(ScreenTour &tour);
struct TourStepRegistration {
    TourStepRegistration(const char *key, TourStep step);
};

#define SELVARO_TOUR_CONCAT2(a, b) a##b
#define SELVARO_TOUR_CONCAT(a, b) SELVARO_TOUR_CONCAT2(a, b)
#define SELVARO_TOUR_STEP(key)                                                                    \
    static void SELVARO_TOUR_CONCAT(tourStep_, __LINE__)(::selvaro::test::ScreenTour & tour);   \
    static const ::selvaro::test::TourStepRegistration SELVARO_TOUR_CONCAT(tourRegistration_,   \
                                                                           __LINE__)(            \
        key, &SELVARO_TOUR_CONCAT(tourStep_, __LINE__));                                          \
    static void SELVARO_TOUR_CONCAT(tourStep_, __LINE__)(::selvaro::test::ScreenTour & tour)

// root and every widget under it that is shown with it, root first: what a check of one
// moment of the tour looks at.
QList<QWidget *> shownWidgets(QWidget *root);

// Builds the whole program over the local back end (vault in memory, host alerts answered)
// and runs the tour with the visitor. Returns the number of failures (0: every screen seen).
int runScreenTour(ScreenTour::Visitor visitor);

} // namespace selvaro::test
