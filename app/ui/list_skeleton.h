#pragma once

#include <QWidget>

namespace selvaro::ui {

// A placeholder list for a first page still loading: rows of grey bars between dividers,
// optionally led by a rounded square. Never scrolls.
class ListSkeleton : public QWidget
{
    Q_OBJECT
public:
    ListSkeleton(int rows, bool leadingSquare, QWidget *parent = nullptr);
    int rows() const { return m_rows; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rows;
    bool m_leadingSquare;
};

} // namespace selvaro::ui
