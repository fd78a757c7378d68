#include "common/api_failure.h"

namespace selvaro::api {

ApiFailure::ApiFailure(QString code, QString message, std::optional<int> retryAfter)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_retryAfter(retryAfter)
    , m_what(m_message.toUtf8())
{}

bool ApiFailure::connection() const
{
    return m_code == u"connection" || m_code == u"internal";
}

bool ApiFailure::rateLimited() const
{
    return m_code == u"resource-exhausted";
}

bool ApiFailure::locksWorkspace() const
{
    return connection() || m_code == u"unauthenticated" || m_code == u"permission-denied";
}

std::optional<ApiFailure> apiFailureOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiFailure &f) {
        return f;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace selvaro::api
