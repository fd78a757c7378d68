#include "rules/medicine_photo_rules.h"

#include "common/json_fields.h"
#include "rules/inventory_record.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

struct AssetRule {
    std::initializer_list<const char16_t *> words;
    const char16_t *asset;
};

// Tested in order; the first rule with a word anywhere in the text wins.
const AssetRule kAssetRules[] = {
    {{u"تحاميل", u"تحميلة", u"لبوس", u"suppositor"}, u"cat_suppository.webp"},
    {{u"حقن", u"أمبول", u"امبول", u"فيال", u"syringe", u"ampoul", u"injection", u"vial"},
     u"cat_injection.webp"},
    {{u"قطر", u"بخاخ", u"استنشاق", u"drop", u"spray", u"inhaler", u"diskus", u"turbuhaler",
      u"nasal", u"ophthalmic"},
     u"cat_drops.webp"},
    {{u"شراب", u"معلق", u"مشروب", u"syrup", u"suspension", u"liquid", u"cough"}, u"cat_syrup.webp"},
    {{u"كريم", u"مرهم", u"دهان", u" جل", u"cream", u"ointment", u"gel", u"lotion", u"emulgel"},
     u"cat_cream.webp"},
    {{u"جهاز", u"مستلزم", u"مطهر", u"محلول", u"شرائط", u"حليب", u"device", u"monitor", u"strip",
      u"formula", u"antiseptic"},
     u"cat_equipment.webp"},
    {{u"كبسول", u"capsule"}, u"cat_pills.webp"},
    {{u"أقراص", u"اقراص", u"قرص", u"مضغ", u"تابلت", u"tablet", u"caplet"}, u"cat_tablets.webp"},
};

} // namespace

bool isValidStoragePhotoUrl(const QString &address, const QString &storageHost)
{
    if (address.isEmpty() || address.size() > kMaxPhotoUrlLength || storageHost.isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https")
        return false;
    if (url.host().compare(storageHost, Qt::CaseInsensitive) != 0)
        return false;
    const QUrlQuery query(url);
    return query.queryItemValue(u"alt"_s) == u"media" &&
           !query.queryItemValue(u"token"_s).isEmpty();
}

QString storedPhotoFileName(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" ||
        QUrlQuery(url).queryItemValue(u"token"_s).isEmpty())
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype object = path.indexOf(u"/o/"_s);
    if (object < 0)
        return {};
    const QString name = path.mid(object + 3).section(u'/', -1);
    return name;
}

bool isApprovedSharedPhoto(const QJsonObject &record)
{
    return textOf(record, u"imageSource"_s) == u"shared" ||
           isLibraryPhotoUrl(textOf(record, u"imageUrl"_s));
}

QString medicineAssetName(const QJsonObject &record)
{
    QString name = textOf(record, u"medicineName"_s);
    if (name.isEmpty())
        name = textOf(record, u"name"_s);
    if (name.isEmpty())
        name = textOf(record, u"brandName"_s);
    // The product types' fixed labels are default categories, not descriptions: "أدوية ومستلزمات"
    // would otherwise make every medicine in its default category a piece of equipment.
    QString category = textOf(record, u"category"_s);
    for (const QString &type : productTypes()) {
        if (category.trimmed() == productTypeLabel(type))
            category.clear();
    }
    const QString text =
        u' ' + (name + u' ' + textOf(record, u"dosageForm"_s) + u' ' + category).toLower() + u' ';
    for (const AssetRule &rule : kAssetRules) {
        for (const char16_t *word : rule.words) {
            if (text.contains(QString::fromUtf16(word)))
                return QString::fromUtf16(rule.asset);
        }
    }
    return u"cat_general.webp"_s;
}

QString resolveMedicineAsset(const QJsonObject &record)
{
    return u":/assets/images/medicines/"_s + medicineAssetName(record);
}

int thumbnailDecodeSize(int edge)
{
    return std::clamp(static_cast<int>(std::lround(2.0 * edge)), 48, 256);
}

QString thumbnailTooltip(bool validPhoto, bool approved)
{
    if (!validPhoto)
        return u"أيقونة توضيحية للشكل الدوائي"_s;
    return approved ? u"صورة معتمدة من المكتبة المشتركة"_s : u"صورة عبوة مرفوعة للمنتج"_s;
}

} // namespace selvaro::inventory
