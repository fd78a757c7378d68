#include "dialogs/photo_upload.h"

#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/stock_editor_parts.h"
#include "rules/image_decode.h"
#include "rules/inventory_record.h"
#include "rules/medicine_photo_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPreviewWidth = 600;
constexpr int kPreviewHeight = 160;

// The picked photo at the width it is shown, through the same bound as every photo from outside.
QImage decodePreview(const QByteArray &bytes)
{
    return decodeScaled(bytes, [](QSize stored) {
        return stored.width() > kPreviewWidth
                   ? QSize(kPreviewWidth, std::max(1, stored.height() * kPreviewWidth / stored.width()))
                   : stored;
    });
}

} // namespace

PhotoUpload::PhotoUpload(workspace::PharmacyWorkspace &workspace, MedicineImageCache &cache,
                         QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_cache(cache)
{
    setProperty("card", true);
    setObjectName(u"stockPhotoCard"_s);
    auto *column = new QVBoxLayout(this);
    auto *title = ui::makeLabel(u"صورة المنتج"_s, u"subtitle"_s, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    // The sentence opens with Latin names: a right-to-left mark keeps it an Arabic paragraph.
    auto *hint = ui::makeLabel(
        QChar(0x200F) +
            u"JPEG أو PNG أو WebP حتى 4 ميغابايت. اختر صورة العبوة دون بيانات مرضى، ثم ارفعها واحفظ الصنف."_s,
        u"muted"_s, this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_preview = new QLabel(this);
    m_preview->setObjectName(u"stockPhotoPreview"_s);
    m_preview->setFixedHeight(kPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    column->addWidget(m_preview);
    m_photoName = ui::makeLabel({}, u"muted"_s, this);
    m_photoName->setObjectName(u"stockPhotoName"_s);
    m_photoName->hide();
    column->addWidget(m_photoName);

    auto *buttons = new QHBoxLayout;
    m_choose = ui::makeButton(u"اختيار صورة"_s, u"tonal"_s, u"stockChoosePhoto"_s, this);
    m_choose->setAccessibleName(m_choose->text());
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    buttons->addWidget(m_choose);
    m_upload = ui::makeButton(u"رفع الصورة"_s, u"filled"_s, u"stockUploadPhoto"_s, this);
    m_upload->setAccessibleName(m_upload->text());
    connect(m_upload, &QPushButton::clicked, this, [this] { upload(); });
    buttons->addWidget(m_upload);
    m_remove = ui::makeButton(u"إزالة من الصنف"_s, u"text"_s, u"stockRemovePhoto"_s, this);
    m_remove->setAccessibleName(m_remove->text());
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_picked.reset();
        m_pickedPreview = {};
        m_address->clear();
        m_errorLabel->clear();
        updatePreview();
        Q_EMIT changed();
    });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_uploadBar = new QProgressBar(this);
    m_uploadBar->setObjectName(u"stockUploadProgress"_s);
    m_uploadBar->setAccessibleName(u"جارٍ رفع الصورة"_s);
    m_uploadBar->setRange(0, 0);
    m_uploadBar->setMaximumHeight(4);
    m_uploadBar->setTextVisible(false);
    column->addWidget(m_uploadBar);
    m_errorLabel = ui::makeLabel({}, u"error"_s, this);
    m_errorLabel->setObjectName(u"stockPhotoError"_s);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_pendingNote = ui::makeLabel(u"الصورة المختارة لم تُرفع بعد"_s, u"muted"_s, this);
    m_pendingNote->setObjectName(u"stockPhotoPending"_s);
    column->addWidget(m_pendingNote);
    connect(&m_cache, &MedicineImageCache::imageArrived, this, &PhotoUpload::updatePreview);
}

QString PhotoUpload::error() const
{
    return m_errorLabel->text();
}

QString PhotoUpload::_address() const
{
    return m_address ? m_address->text().trimmed() : QString();
}

void PhotoUpload::render(bool canAct)
{
    const bool waiting = m_picked.has_value();
    m_choose->setEnabled(canAct && !m_uploading);
    m_upload->setVisible(waiting);
    m_upload->setEnabled(canAct && !m_uploading);
    m_remove->setVisible(!m_uploading && (waiting || !_address().isEmpty()));
    m_uploadBar->setVisible(m_uploading);
    m_errorLabel->setVisible(!m_errorLabel->text().isEmpty());
    m_pendingNote->setVisible(waiting);
    setOfflineTips({m_choose, m_upload});
}

QCoro::Task<> PhotoUpload::choose()
{
    if (!m_workspace.canAct() || m_uploading)
        co_return;
    QPointer<PhotoUpload> self(this);
    const QString pharmacyId = m_workspace.pharmacyId();
    const PhotoPickResult result = co_await ProductImageActions::pickAndCompress();
    if (!self || !m_workspace.canAct() || m_workspace.pharmacyId() != pharmacyId ||
        result.cancelled)
        co_return;
    if (result.bytes) {
        m_picked = result.bytes;
        m_errorLabel->clear();
        m_pickedPreview = {};
        m_pickedPreviewFailed = false;
        _decodePicked();
    } else {
        m_errorLabel->setText(result.error.value_or(QString()));
    }
    updatePreview();
    Q_EMIT changed();
}

QCoro::Task<> PhotoUpload::upload()
{
    if (!m_picked || !m_workspace.canAct() || m_uploading)
        co_return;
    QPointer<PhotoUpload> self(this);
    m_uploading = true;
    m_errorLabel->clear();
    Q_EMIT changed();
    const PhotoActionResult result =
        co_await ProductImageActions::uploadCompressed(m_workspace, *m_picked);
    if (!self)
        co_return;
    m_uploading = false;
    if (result.ok && result.imageUrl) {
        Q_EMIT uploaded();
        m_address->setText(*result.imageUrl);
        m_picked.reset();
        m_pickedPreview = {};
    } else {
        m_errorLabel->setText(result.message);
    }
    updatePreview();
    Q_EMIT changed();
}

void PhotoUpload::_decodePicked()
{
    if (!m_picked)
        return;
    const QByteArray bytes = *m_picked;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, bytes] {
        watcher->deleteLater();
        if (!m_picked || *m_picked != bytes)
            return;
        m_pickedPreview = watcher->result();
        m_pickedPreviewFailed = m_pickedPreview.isNull();
        updatePreview();
    });
    watcher->setFuture(QtConcurrent::run(decodePreview, bytes));
}

void PhotoUpload::updatePreview()
{
    const auto &theme = ui::currentTheme();
    m_preview->setToolTip({});
    const QString address = _address();
    // A stored photo is named by its file; its address (with the access token) stays out of
    // sight, and the address field comes back once the photo is removed.
    const QString fileName = storedPhotoFileName(address);
    m_photoName->setText(fileName.isEmpty() ? QString()
                                            : u"ملف الصورة: "_s + desk::isolated(fileName));
    m_photoName->setVisible(!fileName.isEmpty() && !m_picked);
    if (m_address)
        m_address->parentWidget()->setVisible(fileName.isEmpty());
    if (m_picked) {
        if (m_pickedPreviewFailed) {
            m_preview->setPixmap({});
            m_preview->setText(u"تعذّر عرض الصورة؛ اختر صورة سليمة"_s);
        } else if (!m_pickedPreview.isNull()) {
            m_preview->setPixmap(QPixmap::fromImage(m_pickedPreview.scaled(
                kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        return;
    }
    if (address.isEmpty()) {
        m_preview->setPixmap({});
        m_preview->setText({});
        return;
    }
    MedicineImageCache::State state = MedicineImageCache::State::Failed;
    const QImage image =
        m_cache.photo(address, kPreviewWidth, MedicineImageCache::Fit::Contain, &state);
    if (!image.isNull()) {
        m_preview->setPixmap(QPixmap::fromImage(image.scaled(
            kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else if (state == MedicineImageCache::State::Failed) {
        m_preview->setPixmap(
            ui::icons::icon(ui::icons::brokenImage, theme.onSurfaceVariant, 48).pixmap(48, 48));
        m_preview->setToolTip(u"تعذّر تحميل الصورة من هذا الرابط"_s);
    } else {
        m_preview->setPixmap({});
        m_preview->setText({});
    }
}

} // namespace selvaro::inventory
