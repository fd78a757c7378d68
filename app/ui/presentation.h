#pragma once

#include "common/clock.h"
#include "common/timings.h"
#include "ui/icons.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;
class QVariantAnimation;

// Presentation pieces shared by the desk and the other business screens: the outlined card,
// the empty and loading placeholders, the status badge, the order age label, and the one way
// dialogs are opened (businessDialog) so a caller's data outlive everything still on screen.
namespace selvaro::ui {

// Fills owner with a frameless scroll area ("sectionScroll") whose content keeps at least
// minimumHeight at the body text size (more for a larger text); answers the content's column (no
// margins, 10 pixels between items).
QVBoxLayout *scrollingColumn(QWidget *owner, int minimumHeight);

// The rounded, outlined surface card that frames list and detail areas.
QFrame *panel(QWidget *child, QWidget *parent = nullptr);

// A centred, scrollable placeholder: the icon in a round badge and the message below it.
class EmptyPanel : public QWidget
{
    Q_OBJECT
public:
    EmptyPanel(const QString &message, ui::icons::Glyph glyph, QWidget *parent = nullptr);
    QString message() const;

public Q_SLOTS:
    void restyle();

private:
    ui::icons::Glyph m_glyph;
    QLabel *m_badge;
    QLabel *m_message;
};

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

// The brand image, square with rounded corners and a soft primary shadow. The tile is drawn
// on a worker thread from the moment the mark is made, while the rest of the screen is built;
// painting copies it (and waits for it, should it not be ready yet).
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the tile depends on besides the size: the pixel ratio and the shadow's colour.
    struct TileLook {
        qreal ratio = 0;
        QRgb glow = 0;
        bool operator==(const TileLook &) const = default;
    };
    TileLook currentLook() const;
    void startTile(TileLook look);

    int m_size;
    TileLook m_tileLook;
    QFuture<QImage> m_tile;
};

// The fully rounded pill of an order status, in the status's colours.
QLabel *statusBadge(const QString &status, QWidget *parent = nullptr);
// Re-targets an existing badge (list delegates and rebuilt rows reuse theirs).
void setStatusBadge(QLabel *badge, const QString &status);

// orderElapsed of an order in the primary colour, orderDate of its createdAt as tooltip;
// redraws itself on a timer only while it is shown.
class OrderAgeLabel : public QLabel
{
    Q_OBJECT
public:
    OrderAgeLabel(QJsonObject order, const Clock &clock, Ms interval, QWidget *parent = nullptr);
    void setOrder(QJsonObject order);
    bool ticking() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void redraw();

    QJsonObject m_order;
    const Clock &m_clock;
    QTimer m_timer;
};

// A modal dialog whose result is handed out only after its closing transition. Subclasses
// call finish(value) for an answer; Escape and the window's close button dismiss it (no
// value) unless closeAllowed() says no (for example while a request runs).
class BusinessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BusinessDialog(QWidget *parent = nullptr);
    ~BusinessDialog() override;

    // Closes with a value once the closing transition has run.
    void finish(QVariant value);
    // Closes without a value.
    void dismiss();
    // Escape, the close button and a dialog's "رجوع": closes without a value unless the
    // dialog refuses (closeAllowed(), a send under way) or asks first.
    virtual void dismissRequested();
    // Closes at once, without the transition (when the desk is locked under the dialog).
    void closeNow();

    const std::optional<QVariant> &value() const { return m_value; }
    bool closing() const { return m_closing; }

    // What sending a dialog's result came to: carried out (the dialog closes with the
    // result), refused with a message (the dialog stays open with everything typed and shows
    // it), or neither (the outcome is being checked, or the desk left: the dialog closes
    // without a result).
    struct SendOutcome {
        bool done = false;
        QString refusal;
    };
    using Sender = std::function<QCoro::Task<SendOutcome>(QVariant value)>;
    // With a sender, submit() sends the result while the dialog stays on screen instead of
    // closing first, so a refusal finds the work where it was typed.
    void setSender(Sender sender) { m_sender = std::move(sender); }
    bool sending() const { return m_sending; }
    // Ctrl+Enter anywhere in the dialog presses `button` (while it is enabled): the main
    // action of a dialog whose fields take Enter themselves (text areas, a barcode reader).
    void addSendShortcut(QAbstractButton *button);
    // A valid result: closes with it, or with a sender sends it first (once at a time;
    // Escape and the close button wait while it runs).
    QCoro::Task<> submit(QVariant value);
    // True while the destructor runs (closed() is then emitted a last time).
    bool dying() const { return m_dying; }
    static constexpr int kClosingTransitionMs = 150;

Q_SIGNALS:
    // After the closing transition; the dialog is hidden by then.
    void closed();

protected:
    virtual bool closeAllowed() const { return true; }
    // Called as a send starts and ends: by default every button that was on is turned off
    // while the action runs, and on again after a refusal.
    virtual void sendingChanged(bool sending);
    // Shows a refusal inside the dialog; by default in an error line above the buttons.
    virtual void showRefusal(const QString &message);
    QLabel *refusalLabel() const { return m_refusal; }
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void _beginClose();
    void _endClose();

    Sender m_sender;
    bool m_sending = false;
    QList<QPointer<QAbstractButton>> m_heldButtons;
    QLabel *m_refusal = nullptr;

    std::optional<QVariant> m_value;
    bool m_closing = false;
    bool m_closedEmitted = false;
    bool m_dying = false;
    QPointer<QVariantAnimation> m_transition;
    QPointer<QWidget> m_fading; // the dialog's picture during the closing transition
};

// Opens the dialog modally over context and answers its value (none when dismissed), only
// once its closing transition has completed. The dialog is deleted afterwards.
QCoro::Task<std::optional<QVariant>> businessDialog(QWidget *context, BusinessDialog *dialog);

// A title, a message, "رجوع" (false) and "تأكيد" (true); dismissing answers false.
// With `enterKeeps`, Enter answers "رجوع": for a question whose "تأكيد" throws work away.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message,
                          bool enterKeeps = false);

// Every business dialog currently open (the shell closes them all when work is locked).
QList<BusinessDialog *> openBusinessDialogs();

// Small builders shared by the desk's screens.
QPushButton *makeButton(const QString &text, const QString &kind, const QString &objectName,
                        QWidget *parent = nullptr);
QLabel *makeLabel(const QString &text, const QString &role, QWidget *parent = nullptr);

} // namespace selvaro::ui
