#include "dialogs/shared_photo_lookup.h"

#include "common/json_fields.h"
#include "common/timings.h"
#include "dialogs/stock_editor_parts.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

SharedPhotoLookup::SharedPhotoLookup(workspace::PharmacyWorkspace &workspace,
                                     const Timings &timings, QLineEdit *address,
                                     std::function<bool()> photoPending,
                                     std::optional<QJsonValue> inventoryId, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_timings(timings)
    , m_address(address)
    , m_photoPending(std::move(photoPending))
    , m_inventoryId(std::move(inventoryId))
{
    m_timer.setSingleShot(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_status = ui::makeLabel(
        u"الصورة المعتمدة تُستخدم تلقائيًا عند تطابق الباركود والمنتج، أو تفاصيل العبوة كاملة."_s,
        u"muted"_s, this);
    m_status->setObjectName(u"stockSharedStatus"_s);
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto *row = new QHBoxLayout;
    m_check =
        ui::makeButton(u"التحقق من صورة المكتبة"_s, u"outlined"_s, u"stockCheckLibrary"_s, this);
    m_check->setAccessibleName(m_check->text());
    connect(m_check, &QPushButton::clicked, this, &SharedPhotoLookup::checkRequested);
    row->addWidget(m_check);
    if (m_inventoryId) {
        m_share =
            ui::makeButton(u"ترشيح الصورة الحالية للمكتبة"_s, u"outlined"_s, u"stockShare"_s, this);
        m_share->setAccessibleName(m_share->text());
        connect(m_share, &QPushButton::clicked, this, [this] { share(); });
        row->addWidget(m_share);
    }
    row->addStretch(1);
    column->addLayout(row);
}

SharedPhotoLookup::~SharedPhotoLookup()
{
    m_timer.stop();
    ++m_generation;
}

void SharedPhotoLookup::adoptAddress()
{
    if (isLibraryPhotoUrl(m_address->text()))
        m_applied = m_address->text();
}

QString SharedPhotoLookup::statusText() const
{
    return m_status->text();
}

void SharedPhotoLookup::render(bool canAct)
{
    m_check->setEnabled(canAct);
    if (m_share)
        m_share->setEnabled(canAct);
    setOfflineTips({m_check, m_share});
}

void SharedPhotoLookup::find(const EditorFields &fields, const QString &type)
{
    m_timer.stop();
    const int generation = ++m_generation;
    if (!m_applied.isEmpty() && m_address->text() == m_applied)
        m_address->clear();
    m_applied.clear();
    if (!m_workspace.canAct() || m_photoPending())
        return;
    const QMap<QString, QString> query = sharedImageQuery(fields, type);
    if (!isIdentified(query)) {
        m_status->setText(u"أدخل الباركود أو تفاصيل العبوة كاملة لاختيار صورة مشتركة معتمدة."_s);
        return;
    }
    const QString pharmacyId = m_workspace.pharmacyId();
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this,
            [this, generation, pharmacyId, query] { _lookUp(generation, pharmacyId, query); });
    m_timer.start(m_timings.sharedPhotoLookupDebounce);
}

QCoro::Task<> SharedPhotoLookup::_lookUp(int generation, QString pharmacyId,
                                         QMap<QString, QString> query)
{
    QPointer<SharedPhotoLookup> self(this);
    api::Query params;
    for (const QString &key : {u"medicineName"_s, u"productType"_s, u"barcode"_s, u"strength"_s,
                               u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s})
        params.append({key, query.value(key)});
    std::exception_ptr failure;
    try {
        const QString path = u"shared-product-image"_s;
        const QJsonObject reply = co_await m_workspace.gateway().get(path, pharmacyId, params);
        if (!self || generation != m_generation || !m_workspace.canAct() ||
            m_workspace.pharmacyId() != pharmacyId || m_photoPending())
            co_return;
        const QJsonValue url = reply.value(u"imageUrl"_s);
        if (url.isString() && m_address->text().isEmpty()) {
            m_applied = url.toString();
            m_address->setText(m_applied);
            m_status->setText(u"تم اختيار صورة معتمدة للمنتج المطابق؛ لا حاجة لرفعها مجددًا."_s);
        } else {
            m_status->setText(
                u"لا توجد صورة معتمدة مطابقة؛ يمكنك رفع صورة خاصة أو استكمال بيانات العبوة."_s);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    lockOnAccessFailure(m_workspace, failure, [this](const QString &) {
        m_status->setText(u"تعذر التحقق من المكتبة الآن؛ أعد المحاولة عند الاتصال."_s);
    });
}

QCoro::Task<> SharedPhotoLookup::share()
{
    if (!m_inventoryId || !m_workspace.canAct())
        co_return;
    QPointer<SharedPhotoLookup> self(this);
    const workspace::Action action = workspace::Action::shareProductImage;
    const QJsonObject body{{u"inventoryId"_s, *m_inventoryId}};
    const bool ok = co_await m_workspace.mutate(action, body);
    if (!self)
        co_return;
    if (ok) {
        const QString status =
            m_workspace.lastResult() ? textOf(*m_workspace.lastResult(), u"status"_s) : QString();
        m_status->setText(editorShareStatusText(status));
    } else {
        m_status->setText(m_workspace.errorMessage().isEmpty() ? u"تعذر إرسال الصورة للمراجعة"_s
                                                               : m_workspace.errorMessage());
    }
}

} // namespace selvaro::inventory
