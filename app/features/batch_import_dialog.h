#pragma once

#include "rules/catalog_record.h"
#include "ui/business_dialog.h"

#include <QMap>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::features {

// Adds up to 50 catalogue entries to the stock in one "inventory-batch" action, with a price and
// a quantity per entry (or one default for all). Closes with true once the action succeeded;
// dismissed or cancelled, with nothing.
class BatchImportDialog : public ui::BusinessDialog
{
    Q_OBJECT
public:
    BatchImportDialog(workspace::PharmacyWorkspace &workspace, const inventory::Records &records,
                      const QMap<QString, QString> &photosUnderReview, QWidget *parent = nullptr);

    void applyDefaultsToAll();
    QCoro::Task<> submit();
    void removeEntry(int index);

    int entryCount() const { return int(m_entries.size()); }
    // The entries with their fields' current texts.
    QList<inventory::BatchEntry> entries() const;
    QLineEdit *defaultPrice() const { return m_defaultPrice; }
    QLineEdit *defaultQuantity() const { return m_defaultQuantity; }
    QLineEdit *priceField(int index) const { return m_lines.at(index).price; }
    QLineEdit *quantityField(int index) const { return m_lines.at(index).quantity; }
    QString errorText() const;
    bool submitting() const { return m_submitting; }

protected:
    bool closeAllowed() const override { return !m_submitting; }

private:
    struct Line {
        QWidget *row;
        QLineEdit *price;
        QLineEdit *quantity;
        QPushButton *remove;
    };
    void _render();

    workspace::PharmacyWorkspace &m_workspace;
    QList<inventory::BatchEntry> m_entries;
    QList<Line> m_lines;
    bool m_submitting = false;
    QLabel *m_title;
    QLineEdit *m_defaultPrice;
    QLineEdit *m_defaultQuantity;
    QPushButton *m_apply;
    QLabel *m_error;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

} // namespace selvaro::features
