#pragma once

#include "features/record_section.h"

class QLineEdit;

namespace selvaro::features {

// The returns: return requests, settled returns and old requests, a page at a time, and the
// entry point that records a return against a completed order.
class ReturnsScreen final : public RecordSection
{
    Q_OBJECT
public:
    ReturnsScreen(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                  QWidget *parent = nullptr);

    // Reads the order and opens the return dialog when it is a completed current order.
    QCoro::Task<> openReturnOrder(QString orderId);
    QString endpoint() const override;

private:
    ui::RowView _rowView(const QJsonObject &row) const override;
    QString _rowTitle(const QJsonObject &row) const override;
    void _renderRowAction(const QJsonObject &row) override;
    void _renderSectionControls() override;
    commerce::CsvTable _csvTable() const override;
    QString _exportKind() const override;
    void _build();

    QLineEdit *m_orderField = nullptr;
    QToolButton *m_orderGo = nullptr;
    QLabel *m_legacyNote = nullptr;
    QToolButton *m_reviewReturn = nullptr;
};

} // namespace selvaro::features
