#pragma once

// Part of PharmacyWorkspace's list rules; not for use outside the workspace.

#include <QString>

#include <vector>

namespace selvaro::workspace::internal {

// Texts (row ids, order ids) to the place they were first seen, for the one-pass list rules.
// An open-addressing table: the rows arrive in the tens of thousands, and QHash's seeded
// SipHash on every short id cost more than the rest of the rule together. The hash here is
// seeded with Qt's per-process seed as well.
class TextIndex
{
public:
    // Sized for about `expected` texts; it grows past that.
    explicit TextIndex(qsizetype expected);

    // The place stored for text when it has been seen; otherwise stores `place` for it and
    // answers -1.
    qsizetype findOrInsert(QString text, qsizetype place);

private:
    struct Slot {
        quint32 check = 0; // the hash's high half, to skip most text comparisons
        qint32 entry = -1; // index into m_entries; -1 is an empty slot
    };
    struct Entry {
        QString text;
        qsizetype place;
        quint64 hash;
    };

    static quint64 hashOf(const QString &text);
    void grow();

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
};

} // namespace selvaro::workspace::internal
