#include "workspace/text_index.h"

#include <QHashFunctions>

#include <bit>
#include <cstring>

namespace selvaro::workspace::internal {

namespace {

// The finaliser of MurmurHash3: every input bit reaches every output bit.
quint64 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::size_t slotsFor(qsizetype expected)
{
    // At most half full.
    return std::bit_ceil(std::size_t(qMax<qsizetype>(8, expected)) * 2);
}

} // namespace

TextIndex::TextIndex(qsizetype expected) : m_slots(slotsFor(expected)), m_mask(m_slots.size() - 1)
{
    m_entries.reserve(std::size_t(qMax<qsizetype>(0, expected)));
}

quint64 TextIndex::hashOf(const QString &text)
{
    static const quint64 seed = mix(quint64(qGlobalQHashSeed()) + 0x9e3779b97f4a7c15ULL);
    const char *p = reinterpret_cast<const char *>(text.constData());
    std::size_t left = std::size_t(text.size()) * sizeof(QChar);
    quint64 h = seed ^ left;
    // One multiply per eight bytes, the full mix once at the end.
    for (; left >= 8; left -= 8, p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = std::rotl((h ^ word) * 0x9e3779b97f4a7c15ULL, 29);
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, left);
        h = std::rotl((h ^ word) * 0x9e3779b97f4a7c15ULL, 29);
    }
    return mix(h);
}

qsizetype TextIndex::findOrInsert(QString text, qsizetype place)
{
    const quint64 hash = hashOf(text);
    const auto check = quint32(hash >> 32);
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot &slot = m_slots[i];
        if (slot.entry < 0) {
            slot = Slot{check, qint32(m_entries.size())};
            m_entries.push_back(Entry{std::move(text), place, hash});
            if (m_entries.size() * 2 > m_slots.size())
                grow();
            return -1;
        }
        if (slot.check == check) {
            const Entry &entry = m_entries[std::size_t(slot.entry)];
            if (entry.text == text)
                return entry.place;
        }
    }
}

void TextIndex::grow()
{
    m_slots.assign(m_slots.size() * 2, Slot{});
    m_mask = m_slots.size() - 1;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        std::size_t i = m_entries[e].hash & m_mask;
        while (m_slots[i].entry >= 0)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{quint32(m_entries[e].hash >> 32), qint32(e)};
    }
}

} // namespace selvaro::workspace::internal
