#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

// The desktop's own notifications (a bubble outside the program's window), for news that
// arrives while the pharmacist looks at another program. One notifier shows one notification
// at a time: each new one replaces the one before it rather than stacking. A desktop without
// a notification service simply shows nothing; the program never depends on it.
namespace selvaro::platform {

struct DesktopNotice {
    QString summary;
    QString body;            // plain text; the notifier escapes it where the desktop reads markup
    bool withAction = false; // offer the action "عرض الطلب"
    // Handed back unchanged with actionInvoked().
    QVariant context;
};

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The label of the notification's one action.
    static QString actionLabel();

    // Shows the notice in place of the one shown before. Never waits.
    virtual void show(const DesktopNotice &notice) = 0;

Q_SIGNALS:
    // The pharmacist used the action of the notification shown last.
    void actionInvoked(const QVariant &context);
};

// The notifier of the system the program runs on (one file per system, chosen in CMake);
// none where the core has none (Windows: the shell's tray messages stand in).
std::unique_ptr<DesktopNotifier> makeSystemNotifier(QObject *parent = nullptr);

} // namespace selvaro::platform
