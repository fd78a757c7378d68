#include "api/event_stream_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace selvaro::api {

namespace {

constexpr char kEventPrefix[] = "event: ";
constexpr char kDataPrefix[] = "data: ";

// A prefix of fixed length: the compiler turns the comparison into a few instructions.
template<std::size_t N> bool startsWith(QByteArrayView bytes, const char (&prefix)[N])
{
    return bytes.size() >= qsizetype(N - 1) && std::memcmp(bytes.data(), prefix, N - 1) == 0;
}

// The first byte of 0x80 and up, sixteen or eight at a time; most lines have none.
const char *firstNonAscii(const char *p, const char *end)
{
#ifdef __SSE2__
    for (; end - p >= 16; p += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (high != 0)
            return p + std::countr_zero(unsigned(high));
    }
#endif
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return p;
    }
    return end;
}

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short. A byte-order mark is an ordinary character here.
bool validUtf8(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while ((p = firstNonAscii(p, end)) != end) {
        const auto lead = static_cast<unsigned char>(*p);
        int length = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0; // overlong below U+0800
            else if (lead == 0xed)
                high = 0x9f; // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90; // overlong below U+10000
            else if (lead == 0xf4)
                high = 0x8f; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        const auto second = static_cast<unsigned char>(p[1]);
        if (second < low || second > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((static_cast<unsigned char>(p[i]) & 0xc0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

// Finds the line feeds of one chunk in order. A call per line to memchr costs more than the
// short lines themselves; this looks at 64 bytes at a time and keeps the positions of their
// line feeds as bits.
class LineFeeds
{
public:
    explicit LineFeeds(const char *end) : m_end(end) {}

    // The first line feed at or after p, or null.
    const char *next(const char *p)
    {
        if (p < m_block || p >= m_block + 64)
            load(p);
        for (;;) {
            const quint64 ahead = m_mask & (~quint64(0) << (p - m_block));
            if (ahead != 0)
                return m_block + std::countr_zero(ahead);
            if (m_end - m_block <= 64)
                return nullptr;
            load(m_block + 64);
            p = m_block;
        }
    }

private:
    void load(const char *at)
    {
        m_block = at;
        m_mask = 0;
        const qsizetype n = qMin<qsizetype>(64, m_end - at);
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i lf = _mm_set1_epi8('\n');
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
            m_mask |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << i;
        }
#endif
        for (; i < n; ++i) {
            if (at[i] == '\n')
                m_mask |= quint64(1) << i;
        }
    }

    const char *m_end;
    const char *m_block = nullptr;
    quint64 m_mask = 0;
};

// Byte equality without Qt's out-of-line comparison: the look-ups below run once per line.
bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

const QString &messageName()
{
    static const QString name = u"message"_s; // static text: copies share it without a counter
    return name;
}

} // namespace

EventStreamParser::EventStreamParser() : m_name(&messageName())
{}

const QString &EventStreamParser::nameOf(QByteArrayView bytes)
{
    // The back end's own names are static texts, which copy without touching a counter.
    struct Known {
        QByteArrayView bytes;
        QString text;
    };
    static const Known known[] = {{"heartbeat", u"heartbeat"_s},
                                  {"invalidate", u"invalidate"_s},
                                  {"rotate", u"rotate"_s},
                                  {"locked", u"locked"_s},
                                  {"message", u"message"_s}};
    for (const Known &name : known) {
        if (sameBytes(name.bytes, bytes))
            return name.text;
    }
    for (std::size_t i = 0; i < m_namesUsed; ++i) {
        if (sameBytes(m_names[i].bytes, bytes))
            return m_names[i].text;
    }
    RememberedName &slot = m_namesUsed < m_names.size() ? m_names[m_namesUsed++]
                                                        : m_names[m_nextName++ % m_names.size()];
    slot.bytes = bytes.toByteArray();
    slot.text = QString::fromUtf8(bytes);
    return slot.text;
}

const QJsonValue *EventStreamParser::rememberedValue(QByteArrayView text) const
{
    for (std::size_t i = 0; i < m_valuesUsed; ++i) {
        if (sameBytes(m_values[i].text, text))
            return &m_values[i].value;
    }
    return nullptr;
}

void EventStreamParser::remember(QByteArrayView text, const QJsonValue &value)
{
    RememberedValue &slot = m_valuesUsed < m_values.size()
                                ? m_values[m_valuesUsed++]
                                : m_values[m_nextValue++ % m_values.size()];
    slot.text = text.toByteArray();
    slot.value = value;
}

void EventStreamParser::line(QByteArrayView bytes, bool checkUtf8, const Sink &sink)
{
    if (checkUtf8 && !validUtf8(bytes)) {
        m_status = Status::InvalidUtf8;
        return;
    }
    if (startsWith(bytes, kEventPrefix)) {
        // The entry stays put until a later name line replaces it, and that line moves
        // m_name on first.
        m_name = &nameOf(bytes.sliced(sizeof kEventPrefix - 1));
        return;
    }
    if (!startsWith(bytes, kDataPrefix))
        return;

    const QByteArrayView text = bytes.sliced(sizeof kDataPrefix - 1);
    const bool small = text.size() <= kMaxRememberedBytes;
    if (const QJsonValue *known = small ? rememberedValue(text) : nullptr) {
        const QString &name = *m_name;
        m_name = &messageName();
        sink(EventRecord{name, *known});
        return;
    }
    QJsonValue value;
    if (!decode(text, value))
        return;
    if (small)
        remember(text, value);
    const QString &name = *m_name;
    m_name = &messageName();
    sink(EventRecord{name, std::move(value)});
}

bool EventStreamParser::decode(QByteArrayView text, QJsonValue &value)
{
    // The data may be any JSON value, scalars included. QJsonDocument reads only arrays and
    // objects, so anything else is read as the only element of an array.
    QJsonParseError error;
    if (text.startsWith('{') || text.startsWith('[')) {
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error == QJsonParseError::NoError)
            value =
                document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    } else {
        m_wrapped.clear();
        m_wrapped.reserve(text.size() + 2);
        m_wrapped.append('[');
        m_wrapped.append(text);
        m_wrapped.append(']');
        const QJsonDocument document = QJsonDocument::fromJson(m_wrapped, &error);
        if (error.error == QJsonParseError::NoError && document.array().size() != 1)
            error.error = QJsonParseError::GarbageAtEnd;
        if (error.error == QJsonParseError::NoError)
            value = document.array().at(0);
    }
    if (error.error != QJsonParseError::NoError) {
        m_status = Status::InvalidJson;
        return false;
    }
    return true;
}

EventStreamParser::Status EventStreamParser::feed(QByteArrayView bytes, const Sink &sink)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    if (m_afterCr && p != end) {
        if (*p == '\n')
            ++p;
        m_afterCr = false;
    }
    // The next CR and the next byte outside ASCII in the chunk (or its end), each looked for
    // again only once it has been passed: most lines have neither, and then one search per
    // chunk serves every line.
    const char *nextCr = nullptr;
    const char *nextNonAscii = nullptr;
    LineFeeds lineFeeds(end);
    while (p != end && m_status == Status::Ok) {
        // The next line end: the first LF, or a CR before it.
        if (!nextCr || nextCr < p) {
            nextCr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
            if (!nextCr)
                nextCr = end;
        }
        if (!nextNonAscii || nextNonAscii < p)
            nextNonAscii = firstNonAscii(p, end);
        const char *lf = lineFeeds.next(p);
        const char *eol = lf;
        if (nextCr != end && (!lf || nextCr < lf))
            eol = nextCr;
        if (m_partial.size() + ((eol ? eol : end) - p) > kMaxLineBytes) {
            m_status = Status::LineTooLong;
            break;
        }
        if (!eol) {
            m_partial.append(p, end - p);
            break;
        }
        if (m_partial.isEmpty()) {
            line(QByteArrayView(p, eol - p), nextNonAscii < eol, sink);
        } else {
            m_partial.append(p, eol - p);
            line(m_partial, true, sink);
            m_partial.clear();
        }
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        }
    }
    return m_status;
}

EventStreamParser::Status EventStreamParser::finish(const Sink &sink)
{
    if (m_status == Status::Ok && !m_partial.isEmpty()) {
        line(m_partial, true, sink);
        m_partial.clear();
    }
    return m_status;
}

} // namespace selvaro::api
