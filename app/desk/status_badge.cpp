#include "desk/status_badge.h"

#include "rules/order_format.h"
#include "ui/builders.h"

#include <QLabel>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

namespace {

QString badgeName(BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::Amber:
        return u"amber"_s;
    case BadgeTone::PrimaryContainer:
        return u"primaryContainer"_s;
    case BadgeTone::Sky:
        return u"sky"_s;
    case BadgeTone::Green:
        return u"green"_s;
    case BadgeTone::ErrorContainer:
        return u"errorContainer"_s;
    }
    return u"primaryContainer"_s;
}

} // namespace

QLabel *statusBadge(const QString &status, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(u"statusBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    setStatusBadge(badge, status);
    return badge;
}

void setStatusBadge(QLabel *badge, const QString &status)
{
    badge->setText(statusLabel(status));
    badge->setProperty("badge", badgeName(statusTone(status)));
    badge->setProperty("status", status);
    ui::repolish(badge);
}

} // namespace selvaro::desk
