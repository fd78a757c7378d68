#pragma once

#include <QLabel>
#include <QString>

namespace selvaro::ui {

// One line of text cut with an ellipsis where it does not fit.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _elide();
    QString m_full;
};

} // namespace selvaro::ui
