/*
 * Fills in missing inventory photos by looking up each item's barcode among the approved shared
 * images.
 */
#include "demo_stock.h"

#include "service.h"
#include "store.h"

#include <map>

namespace selvaro::backend {

void seedSharedStockPhotos(Service &s, const std::string &pid)
{
    // emplace keeps the first image when several share a barcode.
    std::map<std::string, std::string> approved;
    for (const json &img : allRecords(s.db, "shared_image", ""))
        if (img.value("status", "") == "approved" && !img.value("barcode", "").empty())
            approved.emplace(img["barcode"].get<std::string>(), img["imageUrl"].get<std::string>());
    // Counts only matches without a photo, because || stops at the earlier tests; the first, third
    // and so on get one.
    int given = 0;
    for (json item : allRecords(s.db, "inventory", pid)) {
        const auto found = approved.find(item.value("barcode", ""));
        // Every other match, and never over an item's own upload.
        if (found == approved.end() || !item.value("imageUrl", "").empty() || given++ % 2 == 1)
            continue;
        item["imageUrl"] = found->second;
        item["imageSource"] = "shared";
        putRecord(s.db, "inventory", pid, item["id"], item);
    }
}

} // namespace selvaro::backend
