#pragma once

#include "api/pharmacy_gateway.h"
#include "rules/catalog_record.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::ui {
class FloatingMessage;
class RowViewModel;
} // namespace selvaro::ui
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::features {

// The rows of a page the back end answered (entries that are not objects are left out), and
// the cursor of the next page ("" on the last).
QList<QJsonObject> rowsOf(const QJsonObject &answer);
QString cursorOf(const QJsonObject &answer);

// What the medicine library, the reports and the returns share: the frame (the progress bar,
// the error line, the row list with its loading and empty panels, the floating message) and one
// load cycle. A fresh load supersedes a running one; its answer is applied only while the
// screen, the pharmacy and the online phase are those it started with. Connection and
// authorisation failures lock the desk, other failures show their text and keep the rows.
class FeatureSection : public QWidget
{
    Q_OBJECT
public:
    ~FeatureSection() override;

    // Takes up a change of the workspace: a fresh load when the pharmacy or the data changed.
    void workspaceChanged();

    qint64 dataRevision() const { return m_revision; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    const QString &errorText() const { return m_error; }
    const QString &nextCursor() const { return m_nextCursor; }
    const QString &source() const { return m_source; }
    // Reads the section's rows from another source.
    void setSource(const QString &source);

Q_SIGNALS:
    // After the rows on screen changed (from the cache or the network).
    void rowsShown();
    void loadFinished();

protected:
    // `name` prefixes the object names of the frame's controls ("library", "reports", …);
    // `source` is the source read first.
    FeatureSection(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                   QString name, QString source, QWidget *parent);

    // Connects the workspace and starts the first load; the subclass calls it once it is built.
    void _start();
    // A fresh load, as the refresh button and a workspace change ask for it.
    virtual void _reload() = 0;
    // Whether a data change of the same pharmacy reloads (the library's rows do not move with
    // the stock, the orders or the finance).
    virtual bool _followsData() const { return true; }
    // The pharmacy changed: what belonged to the previous one goes.
    virtual void _pharmacyChanged() {}
    virtual void _render() = 0;
    // The frame's part of the controls; subclasses add theirs after it.
    virtual void _renderControls();

    // The progress bar and the error line.
    void _buildStatus(QVBoxLayout *column);
    // The row list (its accessible name is `listName`) with its loading and empty panels.
    void _buildList(QVBoxLayout *column, const QString &listName);
    // The floating message, over everything built before it.
    void _finishFrame();
    // The menu of the section's sources (named `accessibleName`), following the source.
    QComboBox *_sourceMenu(const QString &accessibleName, const QList<inventory::Choice> &choices,
                           int minimumWidth);
    QToolButton *_iconButton(ui::icons::Glyph glyph, const QString &tip, const QString &name);
    // A text field led by its glyph, both added to `row`: the field is named `name`, the
    // glyph `name` + "Icon".
    QLineEdit *_glyphField(QHBoxLayout *row, ui::icons::Glyph glyph, const QString &name,
                           const QString &hint, const QString &accessibleName);
    // The refresh button of the section's controls.
    QToolButton *_refreshButton();
    // The list, or the loading or empty panel when there are no rows to show.
    void _showListOrPanel(bool hasRows);
    void _showMessage(const QString &text);
    bool _online() const;

    // The period every read of a section names ("days"); only the reports let it change.
    static constexpr int kDefaultDays = 30;

    // Starts a load: a new generation, the loading state, no error. Answers the generation.
    qint64 _beginLoad();
    // Reads `path` of `pharmacy` for the load of `generation`. Answers nothing when the load
    // was superseded, the screen is gone or the read failed (the failure is then shown, or
    // locks the desk); the rows stay as they were.
    QCoro::Task<std::optional<QJsonObject>> _fetch(QString path, QString pharmacy,
                                                   api::Query query, qint64 generation);
    // Whether the load of `generation` for `pharmacy` is still the one the screen shows.
    bool _current(qint64 generation, const QString &pharmacy) const;
    // Ends a load that applied its answer.
    void _finishLoad();

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    const QString m_name;
    QString m_source;
    QList<QJsonObject> m_rows;
    QString m_nextCursor;
    QString m_error;
    bool m_loading = false;
    qint64 m_generation = 0;
    qint64 m_revision = 0;
    qint64 m_storedRevision = 0;
    QString m_pharmacyId;

    QComboBox *m_sourceBox = nullptr; // none in the reports
    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_errorLabel = nullptr;
    QStackedWidget *m_stack = nullptr;
    ui::RowViewModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_listFrame = nullptr;
    ui::FloatingMessage *m_message = nullptr;
};

} // namespace selvaro::features
