#include "platform/host_reply.h"

#include "api/api_failure.h"

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

QVariant successValue(const channel::Reply &reply, const QString &code)
{
    switch (reply.kind) {
    case channel::Reply::Kind::Success:
        return reply.value;
    case channel::Reply::Kind::Error:
        throw api::ApiFailure(reply.code.isEmpty() ? code : reply.code, reply.message);
    case channel::Reply::Kind::NotImplemented:
        break;
    }
    throw api::ApiFailure(code, u"The host does not provide this method"_s);
}

void throwUnexpectedAnswer(const QString &code)
{
    throw api::ApiFailure(code, u"The host answered with an unexpected value"_s);
}

} // namespace selvaro::platform
