#pragma once

#include "rules/inventory_record.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace selvaro {
struct Timings;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::inventory {

// The stock editor's shared photo: the approved library photo of the product the form
// identifies (by barcode, or by the pack details in full), looked up a moment after the
// identity changes and put into the address field while it is empty; "التحقق من صورة
// المكتبة"; and, for a stored item, proposing its current photo to the library. A newer
// lookup supersedes one that is still running.
class SharedPhotoLookup final : public QWidget
{
    Q_OBJECT
public:
    // `address` is the editor's photo address field; `photoPending` says whether a photo of
    // the pharmacist's own waits to be uploaded (no library photo is looked up meanwhile).
    // `inventoryId` is the stored item's, for the proposal (none for a new item).
    SharedPhotoLookup(workspace::PharmacyWorkspace &workspace, const Timings &timings,
                      QLineEdit *address, std::function<bool()> photoPending,
                      std::optional<QJsonValue> inventoryId, QWidget *parent = nullptr);
    ~SharedPhotoLookup() override;

    // Looks up the photo of the product the fields identify; a library photo applied earlier
    // leaves the address field first.
    void find(const EditorFields &fields, const QString &type);
    // Proposes the stored item's photo to the library.
    QCoro::Task<> share();
    // The address the form opened with: a library photo there is replaced like one looked up.
    void adoptAddress();
    // The address was set by the pharmacist (an upload): it is no library photo to replace.
    void forgetApplied() { m_applied.clear(); }
    QString statusText() const;
    void render(bool canAct);

Q_SIGNALS:
    // "التحقق من صورة المكتبة" was pressed.
    void checkRequested();

private:
    QCoro::Task<> _lookUp(int generation, QString pharmacyId, QMap<QString, QString> query);

    workspace::PharmacyWorkspace &m_workspace;
    const Timings &m_timings;
    QLineEdit *m_address;
    std::function<bool()> m_photoPending;
    std::optional<QJsonValue> m_inventoryId;
    QTimer m_timer;
    int m_generation = 0;
    QString m_applied; // the library photo this lookup put into the address field
    QLabel *m_status = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_share = nullptr;
};

} // namespace selvaro::inventory
