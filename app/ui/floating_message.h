#pragma once

#include <QFrame>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace selvaro::ui {

// The floating message at the bottom of the desk, with an optional action. A duration of 0
// keeps it until its action is used, it is closed or a newer message replaces it. It stands
// above any shown widget of its window marked with kKeepClearProperty (the order detail's
// action bar), so the next step is never under it, and above every message of its window
// shown before it (a screen's own message over the desk's), so two never cover each other.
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
    // For the time a screen's message stays (`Timings`).
    void showMessage(const QString &text, std::chrono::milliseconds duration)
    {
        showMessage(text, int(duration.count()));
    }
    void removeMessage();
    QString text() const;
    bool persistent() const { return m_visible && !m_timer.isActive(); }
    void reposition();

public Q_SLOTS:
    void restyle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the other shown messages of the window keep it clear.
    static void repositionOthers(const FloatingMessage *shown);

    bool m_visible = false;
    quint64 m_shownAt = 0;
    QLabel *m_text;
    QPushButton *m_action;
    QToolButton *m_close;
    QTimer m_timer;
    std::function<void()> m_onAction;
};

} // namespace selvaro::ui
