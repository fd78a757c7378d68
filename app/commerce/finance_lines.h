#pragma once

#include "rules/finance_rules.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace selvaro::commerce {

// The lines of one finance list (settlements, cash returns, payments).
class FinanceLinesModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, TrailingRole };
    using QAbstractListModel::QAbstractListModel;
    void setLines(QList<FinanceLine> lines);
    const QList<FinanceLine> &lines() const { return m_lines; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<FinanceLine> m_lines;
};

// Paints a line: the title above its subtitle at the start, the amount at the end; as an
// outlined card when `cards` is set, else between dividers.
class FinanceLineDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    FinanceLineDelegate(bool cards, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight() const;

private:
    bool m_cards;
};

// A list as tall as its lines: the page around it scrolls, the list itself never does.
class FinanceLinesView final : public QListView
{
    Q_OBJECT
public:
    FinanceLinesView(bool cards, const QString &objectName, const QString &accessibleName,
                     QWidget *parent = nullptr);
    FinanceLinesModel *linesModel() const { return m_model; }
    void setLines(QList<FinanceLine> lines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    FinanceLinesModel *m_model;
    FinanceLineDelegate *m_delegate;
};

} // namespace selvaro::commerce
