#include "api/event_stream_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

using namespace Qt::StringLiterals;

namespace selvaro::api {

namespace {

constexpr QByteArrayView kEventPrefix = "event: ";
constexpr QByteArrayView kDataPrefix = "data: ";

bool isAscii(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    unsigned char acc = 0;
    for (qsizetype i = 0; i < n; ++i)
        acc |= p[i];
    return acc < 0x80;
}

} // namespace

EventStreamParser::EventStreamParser() : m_name(u"message"_s) {}

bool EventStreamParser::validUtf8(QByteArrayView bytes)
{
    // Most lines are plain ASCII, which needs no decoder.
    if (isAscii(bytes))
        return true;
    // A fresh stateless decoder per line: a sequence cut by a line end is invalid, as it is
    // in the whole body, and a byte-order mark is kept as a character (so it is not skipped).
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    m_scratch.resize(decoder.requiredSpace(bytes.size()));
    decoder.appendToBuffer(m_scratch.data(), bytes);
    return !decoder.hasError();
}

void EventStreamParser::line(QByteArrayView bytes, const Sink &sink)
{
    if (!validUtf8(bytes)) {
        m_status = Status::InvalidUtf8;
        return;
    }
    if (bytes.startsWith(kEventPrefix)) {
        m_name = QString::fromUtf8(bytes.sliced(kEventPrefix.size()));
        return;
    }
    if (!bytes.startsWith(kDataPrefix))
        return;

    // The data may be any JSON value, scalars included. QJsonDocument reads only arrays and
    // objects, so anything else is read as the only element of an array.
    const QByteArrayView text = bytes.sliced(kDataPrefix.size());
    QJsonParseError error;
    QJsonValue value;
    if (text.startsWith('{') || text.startsWith('[')) {
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error == QJsonParseError::NoError)
            value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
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
        return;
    }
    EventRecord record{m_name, value};
    m_name = u"message"_s;
    sink(std::move(record));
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
    while (p != end && m_status == Status::Ok) {
        // Find the next line end: the first LF, then any CR before it.
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = lf ? lf : end;
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(stop - p)));
        const char *eol = cr ? cr : lf;
        if (m_partial.size() + ((eol ? eol : end) - p) > kMaxLineBytes) {
            m_status = Status::LineTooLong;
            break;
        }
        if (!eol) {
            m_partial.append(p, end - p);
            break;
        }
        if (m_partial.isEmpty()) {
            line(QByteArrayView(p, eol - p), sink);
        } else {
            m_partial.append(p, eol - p);
            line(m_partial, sink);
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
        line(m_partial, sink);
        m_partial.clear();
    }
    return m_status;
}

} // namespace selvaro::api
