#pragma once

#include "common/timings.h"
#include "rules/quote_rules.h"
#include "ui/business_dialog.h"
#include "ui/floating_message.h"

#include <QCoroTask>
#include <QJsonObject>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace selvaro {
class Clock;
}
namespace selvaro::ui {
class FloatingMessage;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// "تسعير الطلب": the order's lines (or its prescription's readable medicines), each linkable
// to a stock item with today's price; closes with the "quote" body once every field is valid.
class QuoteDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    QuoteDialog(workspace::PharmacyWorkspace &workspace, const QJsonObject &order,
                const Clock &clock, QWidget *parent = nullptr,
                std::chrono::milliseconds barcodeKeyGap = Timings{}.barcodeKeyGap);
    ~QuoteDialog() override;

    // The lines still in the dialog, as typed.
    QList<QuoteLine> lines() const;
    int lineCount() const;
    QPushButton *addButton() const { return m_add; }
    QPushButton *sendButton() const { return m_send; }
    // The running total of the lines as typed.
    QLabel *total() const { return m_total; }
    ui::FloatingMessage *message() const { return m_message; }

    void addLine(const QuoteLine &line = {{}, QStringLiteral("1"), {}, std::nullopt});
    // Takes the line out at once; its fields stay until the dialog is gone.
    void removeLine(int index);
    // The stock search of the line at `index` and, after a choice, its link and price.
    QCoro::Task<> chooseFromStock(int index);
    // A code a barcode reader typed into the line's name: links the line to the one offered
    // stock item with that barcode; otherwise the line stays as it is.
    QCoro::Task<> linkBarcode(int index, QString code);
    void send();

private:
    struct Line;
    void _link(Line &line, const QJsonObject &item);
    // The offered stock the first of `texts` finds (each asked in turn while none is found),
    // with the line marked busy meanwhile; none after a failure, which the dialog shows.
    QCoro::Task<std::optional<QList<QJsonObject>>> _searchStock(Line &line, QStringList texts);
    Line *_lineAt(int index) const;
    void _syncLine(Line &line);
    void _syncAdd();
    void _syncTotal();

    workspace::PharmacyWorkspace &m_workspace;
    QString m_orderId;
    const Clock &m_clock;
    std::chrono::milliseconds m_barcodeKeyGap;
    std::vector<std::unique_ptr<Line>> m_lines; // removed ones included, hidden
    QVBoxLayout *m_linesLayout;
    QPushButton *m_add;
    QPushButton *m_send;
    QLabel *m_total;
    ui::FloatingMessage *m_message;
};

// "اختيار الصنف الفعلي": the active items of a stock search; closes with the chosen item.
class StockChooserDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    StockChooserDialog(const QList<QJsonObject> &items, const QDate &today,
                       QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }
    void choose(int row);

private:
    QList<QJsonObject> m_items;
    QListWidget *m_list = nullptr;
};

// Opens the quote dialog for the order and sends its result as "quote". Answers whether the
// back end confirmed it.
QCoro::Task<bool> quoteDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                              QJsonObject order);
QCoro::Task<bool> quoteDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                              QJsonObject order, const Clock &clock,
                              std::chrono::milliseconds barcodeKeyGap = Timings{}.barcodeKeyGap);

} // namespace selvaro::desk
