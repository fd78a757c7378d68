#pragma once

#include <QTimer>
#include <QWidget>

namespace selvaro::ui {

// An indeterminate circular progress indicator (a turning arc in the primary colour).
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    ProgressRing(int size, int stroke, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_stroke;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace selvaro::ui
