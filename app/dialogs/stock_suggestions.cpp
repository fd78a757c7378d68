#include "dialogs/stock_suggestions.h"

#include "common/json_fields.h"
#include "common/timings.h"
#include "dialogs/stock_editor_parts.h"
#include "rules/inventory_record.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxSuggestions = 8;

} // namespace

StockSuggestions::StockSuggestions(workspace::PharmacyWorkspace &workspace,
                                   const Timings &timings, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_timings(timings)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { _load(m_generation, m_query); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(u"stockSuggestProgress"_s);
    m_bar->setAccessibleName(u"جارٍ البحث عن اقتراحات"_s);
    m_bar->setRange(0, 0);
    m_bar->setMaximumHeight(4);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    m_error = ui::makeLabel({}, u"error"_s, this);
    m_error->setObjectName(u"stockSuggestError"_s);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"stockSuggestions"_s);
    m_list->setAccessibleName(u"اقتراحات الكتالوج"_s);
    m_list->setMaximumHeight(250);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int index = m_list->row(item);
        if (index < 0 || index >= m_rows.size())
            return;
        // A copy: choosing empties the list and its rows.
        const QJsonObject row = m_rows.at(index);
        Q_EMIT chosen(row);
    });
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
    column->addWidget(m_list);
    _show();
}

StockSuggestions::~StockSuggestions()
{
    m_timer.stop();
    ++m_generation;
}

void StockSuggestions::suggest(const QString &text)
{
    cancel();
    m_error->clear();
    m_query = text.trimmed();
    m_loading = !m_query.isEmpty();
    _show();
    if (m_loading)
        m_timer.start(m_timings.catalogSuggestionDebounce);
}

void StockSuggestions::cancel()
{
    m_timer.stop();
    ++m_generation;
    m_rows.clear();
    m_loading = false;
    _show();
}

QCoro::Task<> StockSuggestions::_load(int generation, QString query)
{
    QPointer<StockSuggestions> self(this);
    std::exception_ptr failure;
    try {
        const QString path = u"catalog"_s;
        const api::Query params{{u"q"_s, query}};
        const QJsonObject reply =
            co_await m_workspace.gateway().get(path, m_workspace.pharmacyId(), params);
        if (!self || generation != m_generation ||
            m_workspace.phase() != workspace::ConnectionPhase::online)
            co_return;
        m_rows = replyRows(reply).mid(0, kMaxSuggestions);
        m_loading = false;
        _show();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    lockOnAccessFailure(m_workspace, failure, [this](const QString &message) {
        m_loading = false;
        m_error->setText(message);
        _show();
    });
}

void StockSuggestions::_show()
{
    m_list->clear();
    for (const QJsonObject &row : std::as_const(m_rows)) {
        QString title = textOf(row, u"name"_s);
        if (title.isEmpty())
            title = textOf(row, u"medicineName"_s);
        const QString subtitle = textOf(row, u"source"_s) + u" • "_s + textOf(row, u"category"_s);
        auto *item = new QListWidgetItem(title + u'\n' + subtitle, m_list);
        item->setData(Qt::AccessibleTextRole, QString(title + u" • "_s + subtitle));
    }
    m_list->setVisible(!m_rows.isEmpty());
    m_bar->setVisible(m_loading);
    m_error->setVisible(!m_error->text().isEmpty());
    // Nothing to show takes no room in the form.
    setVisible(!m_rows.isEmpty() || m_loading || !m_error->text().isEmpty());
}

} // namespace selvaro::inventory
