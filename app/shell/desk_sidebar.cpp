#include "shell/desk_sidebar.h"

#include "common/deployment_settings.h"
#include "common/json_fields.h"
#include "platform/platform_texts.h"
#include "platform/services.h"
#include "shell/sections.h"
#include "ui/brand_mark.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

void setBadge(QLabel *badge, int count)
{
    badge->setText(QString::number(count));
    badge->setVisible(count > 0);
}

} // namespace

DeskSidebar::DeskSidebar(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                         QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_services(services)
{
    setObjectName(u"sidebar"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"sidebarScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // The content goes into the scroll area before it has children: moved there afterwards,
    // every child would be styled a second time.
    auto *content = new QWidget;
    m_scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(4);

    // 1. Brand card.
    auto *brand = new QFrame(content);
    brand->setObjectName(u"brandCard"_s);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(10, 10, 10, 10);
    brandRow->setSpacing(8);
    brandRow->addWidget(new ui::BrandMark(40, brand));
    auto *brandTexts = new QVBoxLayout;
    brandTexts->setSpacing(0);
    auto *name = ui::makeLabel(u"سلفارو"_s, u"brand"_s, brand);
    name->setObjectName(u"brandName"_s);
    brandTexts->addWidget(name);
    auto *portal = ui::makeLabel(u"بوابة الصيدلية"_s, u"muted"_s, brand);
    portal->setObjectName(u"brandPortal"_s);
    brandTexts->addWidget(portal);
    brandRow->addLayout(brandTexts, 1);
    column->addWidget(brand);
    column->addSpacing(10);

    // 2. Pharmacy chooser.
    auto *chooserLabel = ui::makeLabel(u"الصيدلية"_s, u"fieldLabel"_s, content);
    column->addWidget(chooserLabel);
    m_chooser = new QComboBox(content);
    m_chooser->setObjectName(u"pharmacyChooser"_s);
    m_chooser->setAccessibleName(u"الصيدلية"_s);
    chooserLabel->setBuddy(m_chooser);
    column->addWidget(m_chooser);
    connect(m_chooser, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_chooserIds.size() || !m_workspace.canAct())
            return;
        const QString id = m_chooserIds.at(index);
        if (id != m_workspace.pharmacyId())
            m_workspace.reconnect(id);
    });
    column->addSpacing(6);

    // 3. Sections with their group headings.
    const auto &table = sections();
    for (int i = 0; i < kSectionCount; ++i) {
        if (table[i].group) {
            column->addSpacing(i == 0 ? 4 : 10);
            auto *heading = ui::makeLabel(QString::fromUtf16(table[i].group), u"section"_s, content);
            heading->setObjectName(u"sectionGroup%1"_s.arg(i));
            heading->setContentsMargins(8, 0, 8, 2);
            column->addWidget(heading);
        }
        const QString label = QString::fromUtf16(table[i].label);
        auto *rowButton = new QPushButton(content);
        rowButton->setObjectName(u"section%1"_s.arg(i));
        rowButton->setProperty("nav", true);
        rowButton->setAccessibleName(label);
        rowButton->setCursor(Qt::PointingHandCursor);
        auto *rowLayout = new QHBoxLayout(rowButton);
        rowLayout->setContentsMargins(10, 0, 10, 0);
        rowLayout->setSpacing(10);
        auto *icon = new QLabel(rowButton);
        icon->setFixedSize(24, 24);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(icon);
        auto *text = new QLabel(label, rowButton);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setObjectName(u"sectionLabel%1"_s.arg(i));
        rowLayout->addWidget(text, 1);
        auto *badge = new QLabel(rowButton);
        badge->setObjectName(u"sectionBadge%1"_s.arg(i));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setProperty("badge", i == kNotificationsSection ? u"tertiary"_s : u"primary"_s);
        badge->hide();
        rowLayout->addWidget(badge, 0, Qt::AlignVCenter);
        m_rows[i] = rowButton;
        m_rowIcons[i] = icon;
        m_rowBadges[i] = badge;
        column->addWidget(rowButton);
        connect(rowButton, &QPushButton::clicked, this, [this, i] { Q_EMIT sectionChosen(i); });
    }

    // 4. Support, report, theme and sign-out.
    column->addSpacing(8);
    auto *line = new QFrame(content);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    column->addWidget(line);
    column->addSpacing(4);
    auto navRow = [&](const QString &text, const QString &objectName) {
        auto *b = new QPushButton(text, content);
        b->setObjectName(objectName);
        b->setProperty("nav", true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(22, 22));
        column->addWidget(b);
        return b;
    };
    m_support = navRow(u"دعم الصيدليات (واتساب)"_s, u"sidebarSupport"_s);
    connect(m_support, &QPushButton::clicked, this,
            [this] { ui::openExternalLink(m_services.settings.supportUrl); });
    m_report = navRow(u"بلاغ للإدارة"_s, u"sidebarReport"_s);
    connect(m_report, &QPushButton::clicked, this, [this] {
        if (m_workspace.canAct())
            Q_EMIT reportRequested();
    });
    m_theme = navRow({}, u"sidebarTheme"_s);
    connect(m_theme, &QPushButton::clicked, this, [this] { Q_EMIT themeToggled(); });
    m_signOut = navRow(u"تسجيل الخروج"_s, u"sidebarSignOut"_s);
    m_signOut->setProperty("danger", true);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (!m_workspace.sending())
            m_workspace.logout();
    });

    // 5. Version chip. A right-to-left mark first: the text starts with a Latin word but
    // reads right to left.
    column->addSpacing(10);
    m_version = ui::makeLabel(QChar(0x200F) + platform::versionChipText(), u"chip"_s, content);
    m_version->setObjectName(u"versionChip"_s);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _restyle();
}

void DeskSidebar::sync()
{
    const auto &ws = m_workspace;
    const bool canAct = ws.canAct();

    // The chooser is rebuilt only when the pharmacies change.
    QStringList ids;
    QStringList names;
    ids.reserve(ws.pharmacies().size());
    for (const QJsonObject &p : ws.pharmacies()) {
        ids.append(stringOf(p, u"id"_s));
        names.append(stringOf(p, u"name"_s));
    }
    if (ids != m_chooserIds || names != m_chooserNames) {
        const QSignalBlocker block(m_chooser);
        m_chooser->clear();
        for (int i = 0; i < ids.size(); ++i)
            m_chooser->addItem(names.at(i), ids.at(i));
        m_chooserIds = ids;
        m_chooserNames = names;
    }
    const int current = int(ids.indexOf(ws.pharmacyId()));
    if (m_chooser->currentIndex() != current) {
        const QSignalBlocker block(m_chooser);
        m_chooser->setCurrentIndex(current);
    }
    m_chooser->setEnabled(canAct);

    setBadge(m_rowBadges[kOrdersSection], ws.activeOrdersCount());
    setBadge(m_rowBadges[kNotificationsSection], ws.unreadNotifications());
    m_report->setEnabled(canAct);
    m_signOut->setEnabled(!ws.sending());
}

void DeskSidebar::setSelected(int section)
{
    m_selected = section;
    for (int i = 0; i < kSectionCount; ++i) {
        QPushButton *row = m_rows[i];
        const bool selected = i == section;
        if (row->property("selected").toBool() != selected) {
            row->setProperty("selected", selected);
            ui::repolish(row);
            for (QLabel *l : row->findChildren<QLabel *>())
                ui::repolish(l);
        }
    }
    _restyle();
}

void DeskSidebar::setDarkMode(bool dark)
{
    m_dark = dark;
    _restyle();
}

void DeskSidebar::_restyle()
{
    const auto &theme = ui::currentTheme();
    const auto &table = sections();
    for (int i = 0; i < kSectionCount; ++i) {
        const QColor colour = i == m_selected ? theme.onPrimaryContainer : theme.onSurfaceVariant;
        icons::setGlyph(m_rowIcons[i], table[i].icon, 22, colour);
    }
    m_support->setIcon(icons::icon(icons::supportAgent, theme.onSurfaceVariant));
    m_report->setIcon(icons::icon(icons::flag, theme.onSurfaceVariant));
    m_theme->setIcon(icons::icon(m_dark ? icons::lightMode : icons::darkMode, theme.onSurfaceVariant));
    m_theme->setText(m_dark ? u"المظهر المضيء"_s : u"المظهر الداكن"_s);
    m_signOut->setIcon(icons::icon(icons::logout, theme.error));
}

} // namespace selvaro::shell
