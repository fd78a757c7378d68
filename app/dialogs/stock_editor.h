#pragma once

#include "rules/inventory_record.h"
#include "ui/business_dialog.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The stock editor and the one way every screen adds or edits a stock item:
//
//   co_await inventoryDialog(context, workspace, services, row, seed);
//
// opens StockEditor modally (row: the record edited; seed: the prefill of a new item, used
// only without a row). The editor sends the "inventory" action itself and closes once the
// back end took it; a refusal keeps the form as typed with the back end's message above it,
// and, when the item changed meanwhile ("aborted"), a button that reads it again.
namespace selvaro::inventory {

class MedicineImageCache;
class PhotoUpload;
class SharedPhotoLookup;
class StockSuggestions;

QCoro::Task<> inventoryDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                              const platform::Services &services,
                              std::optional<QJsonObject> row = std::nullopt, QJsonObject seed = {});

class StockEditor final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    StockEditor(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                std::optional<QJsonObject> row, QJsonObject seed, QWidget *parent = nullptr);
    ~StockEditor() override;

    // ---- the form, for the tests and the callers ----
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &text); // as if typed by the user
    QString productType() const { return m_type; }
    void setProductType(const QString &type);
    bool offer() const;
    void setOffer(bool on);
    QString errorText(const QString &key) const; // the message under a field
    QString statusText() const;                  // the shared photo status
    const QList<QJsonObject> &suggestions() const;
    const std::optional<QByteArray> &pickedBytes() const;
    QString photoError() const;
    bool uploading() const;
    const std::optional<QJsonObject> &row() const { return m_row; }
    // Whether the form differs from what it opened with (or last read from the server).
    bool changed() const;
    // Escape, "رجوع" and the close button ask before a changed form is thrown away.
    void dismissRequested() override;

    // ---- operations ----
    void suggest(const QString &text);
    void choose(const QJsonObject &chosen);
    void findSharedImage();
    QCoro::Task<> shareImage();
    QCoro::Task<> chooseImage();
    QCoro::Task<> uploadImage();
    void save();
    QCoro::Task<> deleteItem();
    QCoro::Task<> reloadRow();

protected:
    bool closeAllowed() const override { return !uploading(); }
    void showRefusal(const QString &message) override;

private:
    struct Snapshot {
        EditorFields fields;
        QString type;
        bool offer = false;
        bool picked = false;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot _snapshot() const;
    QCoro::Task<> _askToDiscard();

    QLineEdit *_input(QWidget *parent, const QString &key, const QString &label,
                      const QString &helper = {});
    void _buildForm(QWidget *form);
    void _fill(const EditorFields &fields);
    EditorFields _fields() const;
    void _refresh();
    void _showErrors(const QMap<QString, QString> &errors);

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    MedicineImageCache &m_cache;
    std::optional<QJsonObject> m_row;
    QJsonObject m_seed;
    QString m_type;

    QMap<QString, QLineEdit *> m_lines;
    QPlainTextEdit *m_description = nullptr;
    QMap<QString, QLabel *> m_errors;
    QComboBox *m_typeBox = nullptr;
    QLabel *m_nameHelper = nullptr;
    QCheckBox *m_offerSwitch = nullptr;
    QWidget *m_offerBox = nullptr;
    QFrame *m_conflictBanner = nullptr;
    QLabel *m_conflict = nullptr;
    QPushButton *m_reload = nullptr;
    Snapshot m_baseline;
    bool m_asking = false;

    // The parts of the form with work of their own.
    StockSuggestions *m_suggestions = nullptr;
    SharedPhotoLookup *m_lookup = nullptr;
    PhotoUpload *m_photo = nullptr;

    QPushButton *m_delete = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_save = nullptr;
    bool m_filling = false;
};

} // namespace selvaro::inventory
