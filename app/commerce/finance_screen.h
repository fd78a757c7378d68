#pragma once

#include "common/clock.h"
#include "dialogs/export_dialog.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::commerce {

class FinanceLinesView;

// Desk section 3, "العمولات والتسويات": what the pharmacy owes the platform in commission,
// the latest settlements, the cash returns and the commission receipts, all from the
// workspace's finance map; it changes nothing. Each of the three tables can be exported to a
// CSV file in full (every page read from the server).
class FinanceScreen final : public QWidget
{
    Q_OBJECT
public:
    // `chooser` asks where to save an export (the file dialog when none is given).
    FinanceScreen(workspace::PharmacyWorkspace &workspace, const Clock &clock,
                  QWidget *parent = nullptr, dialogs::SavePathChooser chooser = {});

    void sync();
    FinanceLinesView *settlementsView() const { return m_settlements; }
    FinanceLinesView *returnsView() const { return m_returns; }
    FinanceLinesView *paymentsView() const { return m_payments; }

private:
    QPushButton *_exportButton(const QString &objectName, const QString &what);
    void _export(int table);
    void _syncExports();

    workspace::PharmacyWorkspace &m_workspace;
    const Clock &m_clock;
    dialogs::SavePathChooser m_chooser;
    QLabel *m_due;
    QLabel *m_legacy;
    FinanceLinesView *m_settlements;
    QWidget *m_settlementsEmpty;
    QLabel *m_moreNote;
    FinanceLinesView *m_returns;
    FinanceLinesView *m_payments;
    QList<QPushButton *> m_exports;
    bool m_exporting = false;
};

} // namespace selvaro::commerce
