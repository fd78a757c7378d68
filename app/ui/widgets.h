#pragma once

#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <functional>

class QIcon;
class QAbstractButton;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace selvaro::ui {

// Re-applies the style sheet after a dynamic property the sheet selects on has changed.
void repolish(QWidget *widget);

// A chip of a one-of-several choice: checked and tonal while chosen, outlined otherwise.
void setChosen(QAbstractButton *chip, bool chosen);

// Opens an http or https address in the default browser; anything else is ignored.
void openExternalLink(const QString &address);

// A decorative icon inside a line edit (leading position), and the field's clear button when
// asked for, each with an object name and an accessible name derived from the field's.
void addFieldIcon(QLineEdit *edit, const QIcon &icon, bool clearButton = false);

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

// The floating message at the bottom of the desk, with an optional action. A duration of 0
// keeps it until its action is used, it is closed or a newer message replaces it. It stands
// above any shown widget of its window marked with kKeepClearProperty (the order detail's
// action bar), so the next step is never under it.
class FloatingMessage final : public QFrame
{
    Q_OBJECT
public:
    explicit FloatingMessage(QWidget *parent);
    static constexpr const char *kKeepClearProperty = "keepClearOfMessages";
    // Marks `widget` to be kept clear, and moves a shown message whenever it appears, moves
    // or changes its size.
    static void keepClear(QWidget *widget);
    void showMessage(const QString &text, int durationMs, const QString &actionText = {},
                     std::function<void()> action = {});
    void removeMessage();
    QString text() const;
    bool persistent() const { return m_visible && !m_timer.isActive(); }
    void reposition();

public Q_SLOTS:
    void restyle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_visible = false;
    QLabel *m_text;
    QPushButton *m_action;
    QToolButton *m_close;
    QTimer m_timer;
    std::function<void()> m_onAction;
};

} // namespace selvaro::ui
