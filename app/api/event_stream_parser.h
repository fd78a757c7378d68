#pragma once

#include "api/pharmacy_gateway.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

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

    // Delivers every record completed by bytes. After an error the parser stays failed.
    Status feed(QByteArrayView bytes, const Sink &sink);
    // The body has ended: the last line, if it had no line end, still counts.
    Status finish(const Sink &sink);

    Status status() const { return m_status; }

private:
    void line(QByteArrayView bytes, const Sink &sink);
    bool validUtf8(QByteArrayView bytes);

    Status m_status = Status::Ok;
    QByteArray m_partial;      // the start of a line whose end has not arrived yet
    bool m_afterCr = false;    // the last byte seen was a CR: a LF right after it is part of it
    QString m_name;
    QString m_scratch;         // reused decoding buffer
    QByteArray m_wrapped;      // reused "[" data "]" buffer
};

} // namespace selvaro::api
