#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace selvaro::platform {
class PhotoPicker;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

// Product photos from the pharmacist's files to the back end. Shared by the inventory list,
// the stock editor and the catalogue library; none of these operations throws: each answers a
// result whose text the caller shows as it is.
//
//   pickAndCompress()                      the host's file dialog, then compression on a worker
//   uploadCompressed(ws, jpeg)             action "product-image" → the stored photo's address
//   changeInventoryPhoto(ws, item)         pick, upload, then "inventory-image" on the item
//   proposeInventoryPhoto(ws, item)        "share-product-image": the item's current photo for
//   review proposeLibraryPhoto(ws, entry, source) pick, upload, then "propose-library-image" for a
//                                          catalogue entry of "unified", "medicines" or
//                                          "drugCatalog"
//
// The file dialog is reached through `pickImage`, a replaceable function: it starts as
// `defaultPickImage`, which asks the host picker set with usePicker(); tests put a function
// there that answers fixture bytes.
namespace selvaro::inventory {

// Exactly one of: bytes, error, cancelled.
struct PhotoPickResult {
    std::optional<QByteArray> bytes;
    std::optional<QString> error;
    bool cancelled = false;
};

struct PhotoActionResult {
    bool ok = false;
    QString message; // may be empty: nothing to show
    std::optional<QString> imageUrl;
    bool cancelled = false; // the pharmacist closed the file dialog: show nothing
};

class ProductImageActions
{
public:
    // The raw bytes of the chosen file, or none when cancelled; host failures are thrown.
    using PickFunction = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    static PickFunction pickImage;
    static QCoro::Task<std::optional<QByteArray>> defaultPickImage();
    // The host picker defaultPickImage asks (set by the screens from their services).
    static void usePicker(platform::PhotoPicker *picker);

    static QCoro::Task<PhotoPickResult> pickAndCompress();
    static QCoro::Task<PhotoActionResult> uploadCompressed(workspace::PharmacyWorkspace &workspace,
                                                           QByteArray bytes);
    static QCoro::Task<PhotoActionResult>
    proposeLibraryPhoto(workspace::PharmacyWorkspace &workspace, QJsonObject record,
                        QString targetSource);
    static QCoro::Task<PhotoActionResult>
    proposeInventoryPhoto(workspace::PharmacyWorkspace &workspace, QJsonObject record);
    static QCoro::Task<PhotoActionResult>
    changeInventoryPhoto(workspace::PharmacyWorkspace &workspace, QJsonObject record);

private:
    static QCoro::Task<PhotoActionResult> _pickAndUpload(workspace::PharmacyWorkspace &workspace);
};

} // namespace selvaro::inventory
