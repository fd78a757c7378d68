#pragma once

#include "rules/order_desk_rules.h"
#include "rules/printed_documents.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <utility>

class QPushButton;
class QVBoxLayout;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

class PatientMedicalPanel;
class PrescriptionReading;

// The lines of an order: name, "× quantity" and the unit price, one row each, drawn by one
// widget so that a long order costs no more widgets than a short one.
class OrderLinesView final : public QWidget
{
    Q_OBJECT
public:
    explicit OrderLinesView(QList<OrderLineView> lines, QWidget *parent = nullptr);
    const QList<OrderLineView> &lines() const { return m_lines; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kRowHeight = 28;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<OrderLineView> m_lines;
};

// One order in the detail panel of the orders screen: who sent it and when, the patient's
// medical panel, its status, its prescription, its lines and total and its note, in a column
// that scrolls, and below it, always in view, the bar of the actions that move it on from its
// status (the next step first, as the main button). It holds no state of its own beyond its
// order; the orders screen makes a new detail for every order it shows and hands a changed
// record to setOrder(), which rebuilds the content where it was scrolled to, keeping the
// medical panel and the prescription card.
class OrderDetail final : public QWidget
{
    Q_OBJECT
public:
    OrderDetail(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                QJsonObject order, QWidget *parent = nullptr);

    const QJsonObject &order() const { return m_order; }
    QString orderId() const;
    // Rebuilds when the record differs from the one shown.
    void setOrder(const QJsonObject &order);
    int rebuilds() const { return m_rebuilds; }

    PatientMedicalPanel *medicalPanel() const { return m_medical; }
    PrescriptionReading *prescriptionCard() const { return m_prescription; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The bar at the bottom edge and its main button (the status's next step), if any.
    QWidget *actionBar() const { return m_actionBar; }
    QAbstractButton *mainAction() const { return m_main; }

    // Asks the workspace for the prescription and opens the zoom dialog with it.
    QCoro::Task<> viewPrescription();
    // Prints the pickup receipt on the paper chosen beside its button; a failure is shown at
    // the bottom of the window. A press while a print job is being prepared is ignored.
    QCoro::Task<> printReceipt();
    bool printing() const { return m_printing; }

    // "طباعة إيصال A4", or the roll's text when receipts go on the 80 mm roll.
    static QString receiptButtonText(commerce::Paper paper);

public Q_SLOTS:
    void restyle();

private:
    void _rebuild();
    void _syncEnabled();
    void _syncReceipt();
    // The choice of receipt paper beside the print button.
    QWidget *_paperChoice(QWidget *parent);
    // The control of one action: text, object name and what it does. The one place an
    // action is bound to its behaviour.
    QWidget *_actionControl(OrderAction action, QWidget *parent);
    QCoro::Task<> _advance(OrderAction action);
    // A button enabled only while the desk can act.
    QAbstractButton *_track(QAbstractButton *button);
    // A button that opens one of the order's dialogs.
    QAbstractButton *_bind(QAbstractButton *button, std::function<void()> open);

    void _buildActions(const QList<OrderAction> &actions);

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    QJsonObject m_order;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_actionBar = nullptr;
    QWidget *m_actions = nullptr;
    QPointer<QAbstractButton> m_main;
    QList<OrderAction> m_shownActions;
    QPointer<QPushButton> m_receipt;
    bool m_printing = false;
    PatientMedicalPanel *m_medical = nullptr;
    PrescriptionReading *m_prescription = nullptr;
    // Every button of the view that acts (enabled only while the desk can act).
    QList<QPointer<QAbstractButton>> m_buttons;
    int m_rebuilds = 0;
};

} // namespace selvaro::desk
