#pragma once

#include "api/pharmacy_gateway.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <functional>

namespace selvaro::api {

// Cuts the body of the event stream into lines and the lines into event records.
//
// The body is UTF-8; an invalid sequence anywhere (also in lines that are ignored) is an
// error. Lines end at a line feed, a carriage return, or both together. A line starting with
// "event: " names the next event; a line starting with "data: " holds one complete JSON text
// and completes an event, after which the name falls back to "message". Every other line
// (blank, comments, "id:"/"retry:", the two prefixes without their space) is ignored, and
// data spread over several lines is not joined.
//
// Bytes may arrive in any chunks: a line, a UTF-8 sequence or a CR LF pair may be cut
// between two feed() calls.
class EventStreamParser
{
public:
    enum class Status { Ok, InvalidUtf8, InvalidJson, LineTooLong };
    // The back end's lines are a name or one small JSON object; a line longer than this is a
    // broken stream, and buffering it without end would only eat memory.
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    using Sink = std::function<void(EventRecord &&record)>;

    EventStreamParser();
    // m_name points into the parser itself.
    EventStreamParser(const EventStreamParser &) = delete;
    EventStreamParser &operator=(const EventStreamParser &) = delete;

    // Delivers every record completed by bytes. After an error the parser stays failed.
    Status feed(QByteArrayView bytes, const Sink &sink);
    // The body has ended: the last line, if it had no line end, still counts.
    Status finish(const Sink &sink);

    Status status() const { return m_status; }

    // The back end repeats the same few data texts (an invalidation names one of a handful of
    // resources), so the decoded values of the last kRememberedValues texts of at most
    // kMaxRememberedBytes each are kept and shared by the records (a QJsonValue is shared
    // until it is changed).
    static constexpr std::size_t kRememberedValues = 16;
    static constexpr qsizetype kMaxRememberedBytes = 256;

private:
    // checkUtf8 is false when the caller knows the line is plain ASCII.
    void line(QByteArrayView bytes, bool checkUtf8, const Sink &sink);
    bool decode(QByteArrayView text, QJsonValue &value);
    const QString &nameOf(QByteArrayView bytes);
    const QJsonValue *rememberedValue(QByteArrayView text) const;
    void remember(QByteArrayView text, const QJsonValue &value);

    Status m_status = Status::Ok;
    QByteArray m_partial;   // the start of a line whose end has not arrived yet
    bool m_afterCr = false; // the last byte seen was a CR: a LF right after it is part of it
    const QString *m_name;  // the name of the next event: "message" or an entry of m_names
    // The last few names seen, as sent and decoded: a stream uses a handful of names.
    struct RememberedName {
        QByteArray bytes;
        QString text;
    };
    std::array<RememberedName, 8> m_names;
    std::size_t m_namesUsed = 0;
    std::size_t m_nextName = 0; // the entry to replace when all are used
    struct RememberedValue {
        QByteArray text;
        QJsonValue value;
    };
    std::array<RememberedValue, kRememberedValues> m_values;
    std::size_t m_valuesUsed = 0;
    std::size_t m_nextValue = 0; // the entry to replace when all are used
    QByteArray m_wrapped;        // reused "[" data "]" buffer
};

} // namespace selvaro::api
