#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/text_index.h"
#include "workspace/workspace_internal.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

// ---------------------------------------------------------------------------------------------
// Pure rules

namespace {

// The keys of the list rules, as Latin-1: looking one up compares bytes, not UTF-16 with Latin-1,
// which counts at tens of thousands of rows.
constexpr QLatin1StringView kIdKey("id");
constexpr QLatin1StringView kOrderIdKey("orderId");
constexpr QLatin1StringView kEventCountKey("eventCount");

QString trimmedText(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

PharmacyWorkspace::Rows PharmacyWorkspace::merge(const Rows &base, const Rows &extra)
{
    Rows out;
    out.reserve(base.size() + extra.size());
    TextIndex places(base.size() + extra.size()); // id -> the row's place in out
    auto put = [&](const QJsonObject &row) {
        QString id = textOf(row.value(kIdKey));
        if (id.isEmpty()) {
            // A row without an id matches nothing; it is kept where it came.
            out.append(row);
            return;
        }
        const qsizetype at = places.findOrInsert(std::move(id), out.size());
        if (at >= 0)
            out[at] = row;
        else
            out.append(row);
    };
    for (const QJsonObject &row : base)
        put(row);
    for (const QJsonObject &row : extra)
        put(row);
    return out;
}

PharmacyWorkspace::Rows PharmacyWorkspace::mergeReread(const Rows &loaded, const Rows &fresh,
                                                        bool toTheEnd)
{
    // The loaded rows past what the re-read covered, which stay as they were.
    Rows beyond;
    if (!toTheEnd && !loaded.isEmpty()) {
        QSet<QString> loadedIds;
        loadedIds.reserve(loaded.size());
        for (const QJsonObject &row : loaded)
            loadedIds.insert(textOf(row.value(kIdKey)));
        loadedIds.remove(QString());
        QSet<QString> listed;
        listed.reserve(fresh.size());
        qsizetype lastLoaded = -1; // the last fresh row that was loaded
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            QString id = textOf(fresh[i].value(kIdKey));
            if (loadedIds.contains(id))
                lastLoaded = i;
            listed.insert(std::move(id));
        }
        if (lastLoaded < 0) {
            // Nothing loaded was listed again: nothing tells what the re-read covered.
            beyond = loaded;
        } else if (lastLoaded == fresh.size() - 1) {
            // The re-read ends on a loaded row: it covered the loaded rows up to that one.
            qsizetype last = loaded.size() - 1;
            while (last >= 0 && !listed.contains(textOf(loaded[last].value(kIdKey))))
                --last;
            beyond = loaded.mid(last + 1);
        }
        // Otherwise rows that were never loaded follow the last loaded one. New rows enter
        // these lists at their front, so those came up from past the loaded pages: the
        // re-read covered every loaded row.
    }
    return merge(fresh, beyond);
}

PharmacyWorkspace::Rows PharmacyWorkspace::collapseOrderNotifications(const Rows &rows)
{
    Rows out;
    out.reserve(rows.size());
    TextIndex seenIds(rows.size());
    TextIndex orderEntry(rows.size()); // order id -> its entry's place in out
    // The folded count of each entry of out, written into the entries once at the end; -1 for
    // a row without an order, which keeps its own fields.
    std::vector<qint64> counts;
    counts.reserve(std::size_t(rows.size()));
    for (const QJsonObject &source : rows) {
        QString id = textOf(source.value(kIdKey)).trimmed();
        if (!id.isEmpty() && seenIds.findOrInsert(std::move(id), 0) >= 0)
            continue;
        QString orderId = trimmedText(source.value(kOrderIdKey));
        if (orderId.isEmpty()) {
            out.append(source);
            counts.push_back(-1);
            continue;
        }
        const qsizetype at = orderEntry.findOrInsert(std::move(orderId), out.size());
        if (at < 0) {
            out.append(source);
            counts.push_back(intOf(source.value(kEventCountKey), 1));
        } else {
            counts[std::size_t(at)] += intOf(source.value(kEventCountKey), 1);
        }
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (counts[std::size_t(i)] >= 0)
            out[i].insert(kEventCountKey, counts[std::size_t(i)]);
    }
    return out;
}

} // namespace selvaro::workspace
