#pragma once

#include "ui/record_list.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace selvaro {
class Clock;
}
namespace selvaro::platform {
struct Services;
}
namespace selvaro::ui {
class FloatingMessage;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The stock list (section 1): the workspace's inventory, or the server's search results,
// with a thumbnail, name, details, stock, price and four row actions per line.
namespace selvaro::inventory {

class MedicineImageCache;

// One row per inventory record; the item whose photo operation runs shows a spinner.
class InventoryListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = RecordRole + 1 };
    using ui::RecordListModel::RecordListModel;
    void setItems(const QList<QJsonObject> &items) { updateRecords(items); }
    const QList<QJsonObject> &items() const { return records(); }

protected:
    QVariant recordData(const QJsonObject &record, int role) const override;
};

// The row actions, in the order their buttons stand at the row's end.
enum class RowAction { ChangePhoto, ProposePhoto, Edit, Delete };

class InventoryRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct State {
        bool canAct = false;
        QString busyId;
    };
    // The clock turns the ring of a row whose photo is busy.
    InventoryRowDelegate(MedicineImageCache &cache, const Clock &clock, QObject *parent = nullptr);
    void setState(State state) { m_state = std::move(state); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a row's action button stands; none when the row does not have it.
    std::optional<QRect> buttonRect(const QStyleOptionViewItem &option, const QJsonObject &record,
                                    RowAction action) const;
    bool enabled(const QJsonObject &record, RowAction action) const;
    static QString actionText(RowAction action);

Q_SIGNALS:
    void actionRequested(const QJsonObject &record, RowAction action);

private:
    MedicineImageCache &m_cache;
    const Clock &m_clock;
    State m_state;
};

// The list's heading line, painted over the same columns as the rows.
class InventoryHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryHeader(QWidget *parent = nullptr);
    void followRows(QWidget *viewport) { m_rows = viewport; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_rows;
};

class InventoryScreen final : public QWidget
{
    Q_OBJECT
public:
    InventoryScreen(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                    QWidget *parent = nullptr);
    ~InventoryScreen() override;

    InventoryListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    const std::optional<QList<QJsonObject>> &searchResults() const { return m_results; }
    bool searching() const { return m_searching; }
    const QString &busyId() const { return m_busyId; }
    // Shows only one product type ("medicine", "cosmetics", "mother_baby"), or all for "".
    void showProductType(const QString &type);

    void search(const QString &text);
    QCoro::Task<> editRow(QJsonObject record);
    QCoro::Task<> addItem();
    // A code a barcode reader typed: opens the one item with that barcode, or offers a new
    // item with it when none has it.
    QCoro::Task<> openBarcode(QString code);
    QCoro::Task<> deleteRow(QJsonObject record);
    QCoro::Task<> changePhoto(QJsonObject record);
    void runAction(const QJsonObject &record, RowAction action);

private:
    void _sync();
    void _showMessage(const QString &text);
    QCoro::Task<> _runSearch(int generation, QString text);
    void _fillRowMenu(QMenu &menu, const QModelIndex &index);
    QCoro::Task<> _proposePhoto(QJsonObject record);

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    MedicineImageCache &m_cache;
    InventoryListModel *m_model;
    InventoryRowDelegate *m_delegate;
    QLineEdit *m_search;
    QPushButton *m_add;
    QProgressBar *m_progress;
    QTabBar *m_tabs;
    QString m_typeFilter; // empty: every product type
    QListView *m_list;
    QStackedWidget *m_stack;
    QPushButton *m_more;
    ui::FloatingMessage *m_message;

    std::optional<QList<QJsonObject>> m_results;
    bool m_searching = false;
    int m_searchGeneration = 0;
    QString m_searchText; // what the pending debounce will search for
    QTimer m_debounce;
    QTimer m_spin;
    QString m_busyId;
};

} // namespace selvaro::inventory
