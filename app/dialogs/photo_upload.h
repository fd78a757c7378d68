#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFrame>
#include <QImage>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::inventory {

class MedicineImageCache;

// The stock editor's photo card: the preview of the photo the item shows (a stored photo by
// its file name, never its address), choosing a photo of the pharmacist's own (compressed,
// previewed off the interface thread), uploading it, and removing the photo from the item.
// The photo's address lives in the editor's address field, given with setAddressField().
class PhotoUpload final : public QFrame
{
    Q_OBJECT
public:
    PhotoUpload(workspace::PharmacyWorkspace &workspace, MedicineImageCache &cache,
                QWidget *parent = nullptr);

    void setAddressField(QLineEdit *address) { m_address = address; }
    QCoro::Task<> choose();
    QCoro::Task<> upload();
    // The chosen photo, until it is uploaded or removed.
    const std::optional<QByteArray> &picked() const { return m_picked; }
    bool uploading() const { return m_uploading; }
    QString error() const;
    void updatePreview();
    void render(bool canAct);

Q_SIGNALS:
    // The chosen photo or the upload's state changed.
    void changed();
    // The upload put the stored photo's address into the address field.
    void uploaded();

private:
    void _decodePicked();
    QString _address() const;

    workspace::PharmacyWorkspace &m_workspace;
    MedicineImageCache &m_cache;
    QLineEdit *m_address = nullptr;
    std::optional<QByteArray> m_picked;
    QImage m_pickedPreview;
    bool m_pickedPreviewFailed = false;
    bool m_uploading = false;

    QLabel *m_preview = nullptr;
    QLabel *m_photoName = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_remove = nullptr;
    QProgressBar *m_uploadBar = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_pendingNote = nullptr;
};

} // namespace selvaro::inventory
