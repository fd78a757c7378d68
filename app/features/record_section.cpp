#include "features/record_section.h"

#include "common/libya_time.h"
#include "platform/services.h"
#include "rules/report_rules.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;

QString offlineTip()
{
    return u"فعّل الاتصال بالخادم أولًا."_s;
}

RecordSection::RecordSection(workspace::PharmacyWorkspace &workspace,
                             const platform::Services &services, QString name, QString source,
                             QWidget *parent)
    : FeatureSection(workspace, services, std::move(name), std::move(source), parent)
{}

QPushButton *RecordSection::_exportButton()
{
    m_export = ui::makeButton(u"تصدير CSV"_s, u"outlined"_s, m_name + u"Export"_s, this);
    connect(m_export, &QPushButton::clicked, this, [this] { exportTable(); });
    return m_export;
}

void RecordSection::_buildTail(QVBoxLayout *column, QWidget *action)
{
    // What the chosen line offers.
    m_rowBar = new QWidget(this);
    m_rowBar->setObjectName(m_name + u"RowBar"_s);
    auto *bar = new QHBoxLayout(m_rowBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_currentName = ui::makeLabel({}, u"strong"_s, m_rowBar);
    m_currentName->setObjectName(m_name + u"Current"_s);
    bar->addWidget(m_currentName, 1);
    action->setParent(m_rowBar);
    bar->addWidget(action);
    column->addWidget(m_rowBar);

    m_more = ui::makeButton(u"تحميل الصفحة التالية"_s, u"outlined"_s, m_name + u"More"_s, this);
    connect(m_more, &QPushButton::clicked, this, [this] { load(true); });
    auto *more = new QHBoxLayout;
    more->addStretch(1);
    more->addWidget(m_more);
    more->addStretch(1);
    column->addLayout(more);
}

QCoro::Task<> RecordSection::load(bool more)
{
    if (!_online() || (more && m_loading))
        co_return;
    QString cursor;
    if (more) {
        if (m_nextCursor.isEmpty())
            co_return;
        cursor = m_nextCursor;
    }
    const QString pharmacy = m_workspace.pharmacyId();
    const bool report = _readsReport();
    const QString path = endpoint();
    api::Query query{
        {u"source"_s, m_source}, {u"q"_s, QString()}, {u"days"_s, QString::number(m_days)}};
    if (!cursor.isEmpty())
        query.append({u"cursor"_s, cursor});
    const qint64 g = _beginLoad();
    if (!more) {
        m_rows.clear();
        _dropReport();
        m_nextCursor.clear();
    }
    _render();
    const std::optional<QJsonObject> answer = co_await _fetch(path, pharmacy, query, g);
    if (!answer)
        co_return;
    if (report) {
        _takeReport(*answer);
    } else {
        const QList<QJsonObject> rows = rowsOf(*answer);
        m_rows = more ? mergeRowsById(m_rows, rows) : rows;
        m_nextCursor = cursorOf(*answer);
    }
    _finishLoad();
}

std::optional<QJsonObject> RecordSection::_currentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= m_shown.size())
        return std::nullopt;
    return m_shown.at(current.row());
}

void RecordSection::_render()
{
    m_shown = shownRows();
    QList<ui::RowView> views;
    views.reserve(m_shown.size());
    for (const QJsonObject &row : std::as_const(m_shown))
        views << _rowView(row);
    m_model->setRows(views);
    _showListOrPanel(!m_shown.isEmpty());
    m_listFrame->setVisible(!_listAside());
    _renderPanel();
    _renderControls();
}

void RecordSection::_renderControls()
{
    FeatureSection::_renderControls();
    _renderSectionControls();
    const bool online = _online() && !m_workspace.pharmacyId().isEmpty();
    m_export->setEnabled(online && !m_loading && !m_exporting);
    m_export->setToolTip(online ? QString() : dialogs::exportUnavailableText());

    const bool aside = _listAside();
    const std::optional<QJsonObject> current = _currentRow();
    m_rowBar->setVisible(!aside && current.has_value());
    if (current) {
        m_currentName->setText(_rowTitle(*current));
        _renderRowAction(*current);
    }
    m_more->setVisible(!aside && !m_nextCursor.isEmpty());
    m_more->setEnabled(!m_loading);
}

QCoro::Task<> RecordSection::exportTable()
{
    if (m_exporting || !_online())
        co_return;
    commerce::CsvTable table = _csvTable();
    const QString kind = _exportKind();
    const QDate today = businessDay(m_services.clock);
    QPointer<RecordSection> self(this);
    m_exporting = true;
    _renderControls();
    co_await dialogs::exportWorkspaceCsv(this, m_workspace, std::move(table), kind, today, m_chooser);
    if (!self)
        co_return;
    m_exporting = false;
    _renderControls();
}

} // namespace selvaro::features
