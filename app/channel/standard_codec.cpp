/*
 * Turns variants, method calls and replies into a compact byte format and back. Each value is a
 * type byte followed by its payload, and lists and maps nest further values, so writeValue() and
 * Reader::readValue() mirror each other and must change together. A call is the method name and
 * its argument; a reply is an envelope byte and its values, or no bytes at all for "not
 * implemented". Encoding writes null for what it cannot express, while decoding stops at the first
 * error and accepts a message only if it is used up completely.
 */
#include "channel/standard_codec.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <cstring>

namespace selvaro::channel {

Reply Reply::success(QVariant value)
{
    Reply r;
    r.kind = Kind::Success;
    r.value = std::move(value);
    return r;
}

Reply Reply::error(QString code, QString message, QVariant details)
{
    Reply r;
    r.kind = Kind::Error;
    r.code = std::move(code);
    r.message = std::move(message);
    r.details = std::move(details);
    return r;
}

Reply Reply::notImplemented()
{
    // Relies on the default kind of Reply being NotImplemented.
    return Reply{};
}

namespace {

void writeByte(QByteArray &out, quint8 b)
{
    out.append(static_cast<char>(b));
}

// Fixes the byte order whatever the machine: 300 as a quint16 becomes 2C 01.
template<typename T>
void writeLittle(QByteArray &out, T v)
{
    char buf[sizeof(T)];
    qToLittleEndian(v, buf);
    out.append(buf, sizeof(T));
}

// Sizes below 254 take one byte; 254 and 255 announce a 16-bit or 32-bit size. So 253 is FD, 300
// is FE 2C 01 and 70000 is FF 70 11 01 00.
void writeSize(QByteArray &out, qsizetype size)
{
    Q_ASSERT(size >= 0 && size <= qsizetype(0xFFFFFFFF));
    if (size < 254) {
        writeByte(out, quint8(size));
    } else if (size <= 0xFFFF) {
        writeByte(out, 254);
        writeLittle<quint16>(out, quint16(size));
    } else {
        writeByte(out, 255);
        writeLittle<quint32>(out, quint32(size));
    }
}

// Pads relative to the start of the whole buffer, as the reader does. With 2 bytes written and an
// alignment of 8, 6 zeros follow.
void writeAlignment(QByteArray &out, int alignment)
{
    const qsizetype mod = out.size() % alignment;
    if (mod != 0)
        out.append(alignment - mod, '\0');
}

// The size counts bytes, not characters: a text of one "é" is written with size 2.
void writeBytes(QByteArray &out, ValueType type, QByteArrayView bytes)
{
    writeByte(out, quint8(type));
    writeSize(out, bytes.size());
    out.append(bytes.data(), bytes.size());
}

// The width depends on the value, not on the variant's type: 2147483647 goes out as Int32 and
// 2147483648 as Int64. An integer may thus come back as a different type than was sent.
void writeInteger(QByteArray &out, qint64 v)
{
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        writeByte(out, quint8(ValueType::Int32));
        writeLittle<qint32>(out, qint32(v));
    } else {
        writeByte(out, quint8(ValueType::Int64));
        writeLittle<qint64>(out, v);
    }
}

bool isAscii(QByteArrayView span)
{
    for (char c : span) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A cursor over the message, which it views without copying, so the bytes must outlive it. Each
// reading method returns false once it has recorded an error, and callers just pass that false
// upwards.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }
    qsizetype position() const { return m_pos; }
    const DecodeError &error() const { return m_error; }
    // An empty reason means no error, so fail() needs a reason that is not empty.
    bool failed() const { return !m_error.reason.isEmpty(); }

    bool fail(const char *reason)
    {
        // The first error wins, which keeps the innermost cause and its position.
        if (!failed())
            m_error = DecodeError{QString::fromLatin1(reason), m_pos};
        return false;
    }

    bool readByte(quint8 &b)
    {
        if (remaining() < 1)
            return fail("truncated message");
        b = quint8(m_bytes[m_pos++]);
        return true;
    }

    template<typename T>
    bool readLittle(T &v, const char *whatIfShort = "truncated number")
    {
        if (remaining() < qsizetype(sizeof(T)))
            return fail(whatIfShort);
        v = qFromLittleEndian<T>(m_bytes.data() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    // The size is not compared with the message here; each caller does that before using it. A
    // longer form than needed is accepted: FE 05 00 reads as 5.
    bool readSize(qsizetype &size)
    {
        quint8 b = 0;
        if (!readByte(b))
            return false;
        if (b < 254) {
            size = b;
        } else if (b == 254) {
            quint16 v = 0;
            if (!readLittle(v, "truncated size"))
                return false;
            size = v;
        } else {
            quint32 v = 0;
            if (!readLittle(v, "truncated size"))
                return false;
            size = qsizetype(v);
        }
        return true;
    }

    bool readAlignment(int alignment)
    {
        const qsizetype mod = m_pos % alignment;
        if (mod == 0)
            return true;
        const qsizetype pad = alignment - mod;
        if (remaining() < pad)
            return fail("truncated padding");
        // The padding bytes are skipped without looking at their values.
        m_pos += pad;
        return true;
    }

    bool readSpan(qsizetype size, QByteArrayView &span)
    {
        // Comparing with what is left, instead of adding the size to the position, cannot
        // overflow.
        if (size > remaining())
            return fail("size past the end of the message");
        span = m_bytes.sliced(m_pos, size);
        m_pos += size;
        return true;
    }

    // Reads one value of whatever type comes next. The result is assigned only on success, so a
    // failed list or map leaves no partial value behind.
    bool readValue(QVariant &out, int depth)
    {
        // Bounds the recursion, so a message of lists within lists cannot exhaust the stack. The
        // outermost value has depth 0.
        if (depth > kMaxDepth)
            return fail("values nested too deeply");
        quint8 type = 0;
        if (!readByte(type))
            return false;
        switch (ValueType(type)) {
        case ValueType::Null:
            out = QVariant();
            return true;
        case ValueType::True:
            out = true;
            return true;
        case ValueType::False:
            out = false;
            return true;
        case ValueType::Int32: {
            qint32 v = 0;
            if (!readLittle(v))
                return false;
            out = int(v);
            return true;
        }
        case ValueType::Int64: {
            qint64 v = 0;
            if (!readLittle(v))
                return false;
            out = qlonglong(v);
            return true;
        }
        case ValueType::Float64: {
            quint64 bits = 0;
            // The padding sits between the type byte and the number. For a lone double the type is
            // byte 0, bytes 1 to 7 are padding and the number fills bytes 8 to 15.
            if (!readAlignment(8) || !readLittle(bits))
                return false;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            out = d;
            return true;
        }
        case ValueType::String: {
            QString text;
            if (!readText(text))
                return false;
            out = text;
            return true;
        }
        case ValueType::Uint8List: {
            qsizetype size = 0;
            QByteArrayView span;
            if (!readSize(size) || !readSpan(size, span))
                return false;
            out = span.toByteArray();
            return true;
        }
        case ValueType::List: {
            qsizetype size = 0;
            if (!readSize(size))
                return false;
            // Every element takes at least one byte: a size larger than what is left is a lie,
            // and reserving for it would let a 5-byte message allocate gigabytes.
            if (size > remaining())
                return fail("list size past the end of the message");
            QVariantList list;
            list.reserve(size);
            for (qsizetype i = 0; i < size; ++i) {
                QVariant item;
                if (!readValue(item, depth + 1))
                    return false;
                list.append(std::move(item));
            }
            out = std::move(list);
            return true;
        }
        case ValueType::Map: {
            qsizetype size = 0;
            if (!readSize(size))
                return false;
            // Each entry needs at least a byte for its key and one for its value, so 7 bytes left
            // allow a size of 3 at most. Truncated entries that pass this are caught by the reads
            // below.
            if (size > remaining() / 2)
                return fail("map size past the end of the message");
            // If a key occurs twice, the later value replaces the earlier one.
            QVariantMap map;
            for (qsizetype i = 0; i < size; ++i) {
                QVariant key;
                QVariant value;
                if (!readValue(key, depth + 1))
                    return false;
                // The wire format allows a key of any type, but QVariantMap holds text keys only.
                if (key.typeId() != QMetaType::QString)
                    return fail("map key is not text");
                if (!readValue(value, depth + 1))
                    return false;
                // Our own encoder writes keys in order; the hint makes that case linear.
                map.insert(map.cend(), key.toString(), std::move(value));
            }
            out = std::move(map);
            return true;
        }
        }
        // Steps back so that the reported position is that of the type byte itself.
        --m_pos;
        return fail("unknown value type");
    }

    bool readText(QString &text)
    {
        qsizetype size = 0;
        QByteArrayView span;
        if (!readSize(size) || !readSpan(size, span))
            return false;
        // For pure ASCII, Latin-1 and UTF-8 give the same text, so the validating decoder is not
        // needed.
        if (isAscii(span)) {
            text = QString::fromLatin1(span);
            return true;
        }
        // Stateless, so a character cut off at the end counts as an error instead of waiting for
        // more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion happens in this assignment, so hasError() has to be asked afterwards.
        text = decoder.decode(span);
        if (decoder.hasError())
            return fail("text is not valid UTF-8");
        return true;
    }

    bool expectEnd()
    {
        return atEnd() || fail("trailing bytes after the message");
    }

private:
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    DecodeError m_error;
};

// Callers of the decoders may pass null when they do not need the reason.
void report(const Reader &reader, DecodeError *error)
{
    if (error)
        *error = reader.error();
}

} // namespace

// Appends one value to the buffer, calling itself for list items and map values. It appends in
// place because the padding of doubles depends on their position in the whole message.
void writeValue(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        writeByte(out, quint8(ValueType::Null));
        return;
    case QMetaType::Bool:
        writeByte(out, quint8(value.toBool() ? ValueType::True : ValueType::False));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        writeInteger(out, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            break; // no unsigned 64-bit type on the wire
        // Values that fit are written like signed integers and are read back as such.
        writeInteger(out, qint64(v));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        writeByte(out, quint8(ValueType::Float64));
        writeAlignment(out, 8);
        const double d = value.toDouble();
        quint64 bits = 0;
        // Copies the bit pattern, so the number arrives bit for bit.
        std::memcpy(&bits, &d, sizeof bits);
        writeLittle<quint64>(out, bits);
        return;
    }
    case QMetaType::QString:
        writeBytes(out, ValueType::String, value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        writeBytes(out, ValueType::Uint8List, value.toByteArray());
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // A string list is read back as a list of variants, since the wire has one list type.
        const QVariantList list = value.toList();
        writeByte(out, quint8(ValueType::List));
        writeSize(out, list.size());
        for (const QVariant &item : list)
            writeValue(out, item);
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Going through a sorted map gives hashes a fixed key order too, which the reader's
        // insertion hint profits from.
        const QVariantMap map = value.toMap();
        writeByte(out, quint8(ValueType::Map));
        writeSize(out, map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeBytes(out, ValueType::String, it.key().toUtf8());
            writeValue(out, it.value());
        }
        return;
    }
    default:
        break;
    }
    // Null is still written so that the surrounding list, map or message keeps its structure; only
    // this value is lost.
    qWarning("selvaro channel: cannot encode a value of type %s; sent as null", value.typeName());
    writeByte(out, quint8(ValueType::Null));
}

QByteArray encodeValue(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

// Name and argument share one buffer. Encoding the argument separately and appending it would
// misplace the padding of its doubles.
QByteArray encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    writeBytes(out, ValueType::String, call.method.toUtf8());
    writeValue(out, call.argument);
    return out;
}

QByteArray encodeReply(const Reply &reply)
{
    QByteArray out;
    switch (reply.kind) {
    // Leaves the buffer empty, which decodeReply() reads as "not implemented". A success without a
    // value still has two bytes, the envelope and a null.
    case Reply::Kind::NotImplemented:
        break;
    case Reply::Kind::Success:
        writeByte(out, 0);
        writeValue(out, reply.value);
        break;
    case Reply::Kind::Error:
        writeByte(out, 1);
        writeBytes(out, ValueType::String, reply.code.toUtf8());
        writeBytes(out, ValueType::String, reply.message.toUtf8());
        writeValue(out, reply.details);
        break;
    }
    return out;
}

std::optional<QVariant> decodeValue(QByteArrayView bytes, DecodeError *error)
{
    Reader reader(bytes);
    QVariant value;
    // The end check rejects a valid value followed by extra bytes.
    if (!reader.readValue(value, 0) || !reader.expectEnd()) {
        report(reader, error);
        return std::nullopt;
    }
    return value;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes, DecodeError *error)
{
    Reader reader(bytes);
    QVariant method;
    MethodCall call;
    if (!reader.readValue(method, 0)) {
        report(reader, error);
        return std::nullopt;
    }
    // The name is read as an ordinary value, so any type can turn up here and has to be ruled out.
    if (method.typeId() != QMetaType::QString) {
        reader.fail("method name is not text");
        report(reader, error);
        return std::nullopt;
    }
    call.method = method.toString();
    if (!reader.readValue(call.argument, 0) || !reader.expectEnd()) {
        report(reader, error);
        return std::nullopt;
    }
    return call;
}

std::optional<Reply> decodeReply(QByteArrayView bytes, DecodeError *error)
{
    if (bytes.isEmpty())
        return Reply::notImplemented();
    Reader reader(bytes);
    quint8 envelope = 0;
    // Cannot fail, because empty input has returned above.
    reader.readByte(envelope);
    if (envelope == 0) {
        QVariant value;
        if (reader.readValue(value, 0) && reader.expectEnd())
            return Reply::success(std::move(value));
    } else if (envelope == 1) {
        QVariant code;
        QVariant message;
        QVariant details;
        if (reader.readValue(code, 0) && reader.readValue(message, 0)
            && reader.readValue(details, 0) && reader.expectEnd()) {
            // The types are checked once all three parts are read. A null message is allowed and
            // becomes an empty text, but a null code is an error.
            if (code.typeId() != QMetaType::QString)
                reader.fail("error code is not text");
            else if (!message.isNull() && message.typeId() != QMetaType::QString)
                reader.fail("error message is not text");
            else
                return Reply::error(code.toString(), message.toString(), std::move(details));
        }
    } else {
        reader.fail("unknown reply envelope");
    }
    // Every failed branch ends here with its reason already recorded in the reader.
    report(reader, error);
    return std::nullopt;
}

} // namespace selvaro::channel
