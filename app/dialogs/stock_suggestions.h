#pragma once

#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QListWidget;
class QProgressBar;

namespace selvaro {
struct Timings;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::inventory {

// The catalogue's suggestions under the stock editor's name field: read a moment after the
// pharmacist stops typing (at most eight), with a progress line and the read's error; a
// suggestion pressed or activated is chosen. A newer text or a cancel supersedes a read that
// is still running.
class StockSuggestions final : public QWidget
{
    Q_OBJECT
public:
    StockSuggestions(workspace::PharmacyWorkspace &workspace, const Timings &timings,
                     QWidget *parent = nullptr);
    ~StockSuggestions() override;

    // Looks the text up after the pause (nothing for an empty text); clears the error.
    void suggest(const QString &text);
    // Stops a pending or running read and empties the list.
    void cancel();
    const QList<QJsonObject> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }

Q_SIGNALS:
    void chosen(const QJsonObject &suggestion);

private:
    QCoro::Task<> _load(int generation, QString query);
    void _show();

    workspace::PharmacyWorkspace &m_workspace;
    const Timings &m_timings;
    QList<QJsonObject> m_rows;
    QString m_query;
    bool m_loading = false;
    QTimer m_timer;
    int m_generation = 0;

    QProgressBar *m_bar = nullptr;
    QLabel *m_error = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace selvaro::inventory
