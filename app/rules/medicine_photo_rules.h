#pragma once

#include <QJsonObject>
#include <QString>

// What the medicine thumbnail shows, decided without a display: whether a record's photo
// address may be fetched at all, whether the photo is an approved shared one, and which
// illustration stands in for a product without a photo.
namespace selvaro::inventory {

// Longest photo address that is ever fetched.
inline constexpr int kMaxPhotoUrlLength = 2048;

// True only for an https address of at most 2048 characters on exactly the storage download
// host (a deployment setting), with "alt=media" and a non-empty "token" in its query. Nothing
// else is fetched: another host, a plain web address or a storage address without its token.
bool isValidStoragePhotoUrl(const QString &address, const QString &storageHost);

// The file's name of a photo kept in the storage ("…/o/product_images_v2%2Fph%2Fpack.jpg?…
// &token=…" gives "pack.jpg"), which is what the pharmacist is shown instead of an address
// that carries an access token; empty for any other address.
QString storedPhotoFileName(const QString &address);

// "imageSource" is "shared", or the "imageUrl" lies under the approved catalogue photos.
bool isApprovedSharedPhoto(const QJsonObject &record);

// The illustration for the record's name ("medicineName", else "name", else "brandName"),
// dosage form and category: ":/assets/images/medicines/cat_….webp".
QString resolveMedicineAsset(const QJsonObject &record);
// The file name alone ("cat_drops.webp"), for tests and tooltips.
QString medicineAssetName(const QJsonObject &record);

// Thumbnails decode at twice their edge, at least 48 and at most 256 pixels.
int thumbnailDecodeSize(int edge);

// The tooltip: approved shared photo, uploaded pack photo, or illustration.
QString thumbnailTooltip(bool validPhoto, bool approved);

} // namespace selvaro::inventory
