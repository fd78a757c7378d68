#include "dialogs/product_image_actions.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/product_image_compression.h"
#include "platform/photo_picker.h"
#include "rules/inventory_record.h"
#include "workspace/pharmacy_workspace.h"

#include <stdexcept>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

platform::PhotoPicker *g_picker = nullptr;

QString lastResultText(const workspace::PharmacyWorkspace &workspace, const QString &key)
{
    return workspace.lastResult() ? stringOf(*workspace.lastResult(), key) : QString();
}

QString failureText(const workspace::PharmacyWorkspace &workspace, const QString &fallback)
{
    return workspace.errorMessage().isEmpty() ? fallback : workspace.errorMessage();
}

PhotoActionResult failed(QString message)
{
    return {false, std::move(message), std::nullopt, false};
}

} // namespace

ProductImageActions::PickFunction ProductImageActions::pickImage =
    &ProductImageActions::defaultPickImage;

void ProductImageActions::usePicker(platform::PhotoPicker *picker)
{
    g_picker = picker;
}

QCoro::Task<std::optional<QByteArray>> ProductImageActions::defaultPickImage()
{
    if (!g_picker)
        throw std::runtime_error("no photo picker in this program");
    co_return co_await g_picker->pickProductImage();
}

QCoro::Task<PhotoPickResult> ProductImageActions::pickAndCompress()
{
    PhotoPickResult result;
    try {
        const std::optional<QByteArray> picked = co_await pickImage();
        if (!picked) {
            result.cancelled = true;
            co_return result;
        }
        if (picked->isEmpty() || picked->size() > kMaxPhotoInputBytes) {
            result.error = u"اختر صورة لا تتجاوز 4 ميغابايت"_s;
            co_return result;
        }
        CompressionOutcome outcome = co_await compressProductImageOnWorker(*picked);
        if (outcome.error.isEmpty())
            result.bytes = std::move(outcome.bytes);
        else
            result.error = outcome.error;
    } catch (const api::ApiFailure &failure) {
        if (failure.code() == u"image-size")
            result.error = u"الصورة تتجاوز 4 ميغابايت"_s;
        else if (failure.code() == u"image")
            result.error = u"تعذّر فتح الصورة؛ اختر ملف JPEG أو PNG أو WebP"_s;
        else
            result.error = u"تعذّر اختيار الصورة في هذه النسخة"_s;
    } catch (...) {
        result.error = u"تعذّر اختيار الصورة في هذه النسخة"_s;
    }
    co_return result;
}

QCoro::Task<PhotoActionResult>
ProductImageActions::uploadCompressed(workspace::PharmacyWorkspace &workspace, QByteArray bytes)
{
    const workspace::Action action = workspace::Action::productImage;
    const QJsonObject body{{u"imageBase64"_s, QString::fromLatin1(bytes.toBase64())}};
    const bool sent = co_await workspace.mutate(action, body);
    const QString url = lastResultText(workspace, u"imageUrl"_s);
    if (sent && workspace.phase() == workspace::ConnectionPhase::online && !url.isEmpty())
        co_return PhotoActionResult{true, u"تم رفع الصورة بنجاح."_s, url, false};
    co_return failed(
        failureText(workspace, u"تعذّر تأكيد رفع الصورة؛ أعد الاتصال وتحقق من نتيجة العملية"_s));
}

QCoro::Task<PhotoActionResult>
ProductImageActions::_pickAndUpload(workspace::PharmacyWorkspace &workspace)
{
    const PhotoPickResult picked = co_await pickAndCompress();
    if (picked.cancelled)
        co_return PhotoActionResult{false, {}, std::nullopt, true};
    if (!picked.bytes)
        co_return failed(picked.error.value_or(u"تعذّر قراءة الصورة"_s));
    co_return co_await uploadCompressed(workspace, *picked.bytes);
}

QCoro::Task<PhotoActionResult>
ProductImageActions::proposeLibraryPhoto(workspace::PharmacyWorkspace &workspace,
                                         QJsonObject record, QString targetSource)
{
    if (!workspace.canAct())
        co_return failed(u"فعّل الاتصال بالخادم لاقتراح صورة."_s);
    const PhotoActionResult uploaded = co_await _pickAndUpload(workspace);
    if (!uploaded.ok || !uploaded.imageUrl)
        co_return uploaded;

    QString name;
    for (const QString &key : {u"name"_s, u"medicineName"_s, u"brandName"_s, u"nameEn"_s}) {
        name = textOf(record, key);
        if (!name.isEmpty())
            break;
    }
    QJsonObject body{{u"targetSource"_s, targetSource},
                     {u"medicineName"_s, name},
                     {u"imageUrl"_s, *uploaded.imageUrl}};
    if (record.contains(u"id"_s))
        body[u"targetId"_s] = record.value(u"id"_s);
    for (const QString &key : {u"barcode"_s, u"strength"_s, u"dosageForm"_s, u"packSize"_s,
                               u"manufacturer"_s, u"productType"_s}) {
        if (record.contains(key))
            body[key] = record.value(key);
    }
    const workspace::Action action = workspace::Action::proposeLibraryImage;
    const bool sent = co_await workspace.mutate(action, body);
    if (!sent)
        co_return failed(failureText(workspace, u"تعذر إرسال الصورة المقترحة لمكتبة سلفارو."_s));
    const QString stored = lastResultText(workspace, u"imageUrl"_s);
    co_return PhotoActionResult{true,
                                photoProposalStatusText(lastResultText(workspace, u"status"_s)),
                                stored.isEmpty() ? *uploaded.imageUrl : stored, false};
}

QCoro::Task<PhotoActionResult>
ProductImageActions::proposeInventoryPhoto(workspace::PharmacyWorkspace &workspace,
                                           QJsonObject record)
{
    if (!workspace.canAct())
        co_return failed(u"فعّل الاتصال بالخادم أولًا."_s);
    const workspace::Action action = workspace::Action::shareProductImage;
    const QJsonObject body{{u"inventoryId"_s, record.value(u"id"_s)}};
    const bool sent = co_await workspace.mutate(action, body);
    if (!sent)
        co_return failed(failureText(workspace, u"تعذر إرسال الصورة للمراجعة."_s));
    co_return PhotoActionResult{
        true, photoProposalStatusText(lastResultText(workspace, u"status"_s)), std::nullopt, false};
}

QCoro::Task<PhotoActionResult>
ProductImageActions::changeInventoryPhoto(workspace::PharmacyWorkspace &workspace,
                                          QJsonObject record)
{
    if (!workspace.canAct())
        co_return failed(u"فعّل الاتصال بالخادم لتغيير الصورة."_s);
    const PhotoActionResult uploaded = co_await _pickAndUpload(workspace);
    if (!uploaded.ok || !uploaded.imageUrl)
        co_return uploaded;
    const QJsonValue version = record.value(u"updateVersion"_s);
    const QJsonObject body{
        {u"inventoryId"_s, record.value(u"id"_s)},
        {u"expectedUpdateVersion"_s, version.isUndefined() ? QJsonValue() : version},
        {u"imageUrl"_s, *uploaded.imageUrl}};
    const workspace::Action action = workspace::Action::inventoryImage;
    const bool sent = co_await workspace.mutate(action, body);
    if (!sent)
        co_return failed(
            failureText(workspace, u"رُفعت الصورة لكن تعذر ربطها بالصنف؛ أعد المحاولة."_s));
    co_return PhotoActionResult{true, u"تم تحديث صورة الدواء في المخزون بنجاح."_s,
                                uploaded.imageUrl, false};
}

} // namespace selvaro::inventory
