#pragma once

#include "rules/commerce_rules.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::ui {
class RowViewModel;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::commerce {

// The commerce sections of the desk, one screen driven by its section (CommerceSection): the
// items on offer, the stock-clearance (DUVO) recommendations the pharmacist approves, the most
// requested medicines with today's shortage reports, and the cosmetics and mother-and-child
// products. Rows are read page by page from the back end and kept here;
// changes go out as actions through the workspace. Filters apply to the loaded pages.
class PharmacyCommerce : public QWidget
{
    Q_OBJECT
public:
    PharmacyCommerce(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                     CommerceSection section, QWidget *parent = nullptr);
    ~PharmacyCommerce() override;

    QCoro::Task<> load(bool more = false);
    // Asks for approval, then sends "inventory-decision" and reloads.
    QCoro::Task<> decision(QJsonObject row, QString decision);
    // Declares today's shortage of a demand row, or withdraws it.
    QCoro::Task<> toggleAvailability(QJsonObject row);
    void changed();
    void setFilter(const QString &filter);
    void setPeriod(int days);

    CommerceSection section() const { return m_section; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    QList<QJsonObject> shownRows() const;
    const QStringList &unavailable() const { return m_unavailable; }
    const QString &filter() const { return m_filter; }
    int period() const { return m_period; }
    const QString &cursor() const { return m_cursor; }
    const QString &errorText() const { return m_error; }
    bool loading() const { return m_loading; }
    bool truncated() const { return m_truncated; }
    qint64 dataRevision() const { return m_revision; }

Q_SIGNALS:
    void loadFinished();

private:
    void _build();
    void _render();
    void _renderControls();
    bool _online() const;
    std::optional<QJsonObject> _currentRow() const;

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    const CommerceSection m_section;
    QList<QJsonObject> m_rows;
    QStringList m_unavailable;
    int m_period = 30;
    QString m_filter = QStringLiteral("all");
    QString m_cursor;
    QString m_error;
    bool m_loading = false;
    bool m_truncated = false;
    qint64 m_generation = 0;
    qint64 m_revision = 0;
    qint64 m_storedRevision = 0;

    QToolButton *m_refresh = nullptr;
    QComboBox *m_periodBox = nullptr;
    QList<QPushButton *> m_addButtons;
    QButtonGroup *m_chips = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_stack = nullptr;
    ui::RowViewModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_more = nullptr;
    QLabel *m_currentName = nullptr;
    QPushButton *m_edit = nullptr;
    QList<QPushButton *> m_decisionButtons;
    QPushButton *m_availability = nullptr;
};

} // namespace selvaro::commerce
