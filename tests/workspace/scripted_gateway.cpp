#include "workspace/scripted_gateway.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>

#include <chrono>

namespace selvaro::test {

void ScriptedSubscription::push(const QString &event, const QJsonValue &data)
{
    if (live())
        Q_EMIT received(api::EventRecord{event, data});
}

void ScriptedSubscription::fail(const QString &code)
{
    if (live())
        Q_EMIT failed(api::ApiFailure(code, QStringLiteral("stream failed")));
}

void ScriptedSubscription::end()
{
    if (live())
        Q_EMIT ended();
}

QString ScriptedGateway::Call::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value.toString();
    }
    return {};
}

QList<ScriptedGateway::Call> ScriptedGateway::callsOf(const QString &kind, const QString &path) const
{
    QList<Call> out;
    for (const Call &c : calls) {
        if (c.kind == kind && (path.isEmpty() || c.path == path))
            out.append(c);
    }
    return out;
}

void ScriptedGateway::release(const QString &path)
{
    auto &queue = m_waiting[path];
    if (queue.empty())
        return;
    const quint64 ticket = queue.front();
    queue.pop_front();
    m_released.insert(ticket);
    Q_EMIT releasedOne(path, ticket);
}

void ScriptedGateway::releaseAll(const QString &path)
{
    m_held.remove(path);
    while (!m_waiting[path].empty())
        release(path);
}

int ScriptedGateway::waiting(const QString &path) const
{
    const auto it = m_waiting.constFind(path);
    return it == m_waiting.cend() ? 0 : static_cast<int>(it->size());
}

QCoro::Task<> ScriptedGateway::_turn(QString path)
{
    if (!m_held.contains(path)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return;
    }
    const quint64 ticket = m_nextTicket++;
    m_waiting[path].push_back(ticket);
    // Looked for on each turn of the loop rather than awaited as a signal: several calls of
    // one path may wait at once, and one signal must not resume them all.
    while (!m_released.contains(ticket))
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    m_released.remove(ticket);
}

QJsonObject ScriptedGateway::_answer(const Call &call)
{
    const QString key = call.kind == u"post" ? QStringLiteral("actions/") + call.path : call.path;
    if (const auto it = failures.constFind(key); it != failures.cend() && it->has_value())
        throw **it;
    if (const auto it = replies.constFind(key); it != replies.cend())
        return *it;
    if (handler)
        return handler(call);
    throw api::ApiFailure(QStringLiteral("not-found"), QStringLiteral("no script for ") + call.path);
}

QCoro::Task<void> ScriptedGateway::signIn(QString email, QString, bool)
{
    calls.append({QStringLiteral("signIn"), email, {}, {}, {}});
    co_await _turn(QStringLiteral("signIn"));
    if (signInFailure)
        throw *signInFailure;
    refreshToken = true;
}

QCoro::Task<bool> ScriptedGateway::restore()
{
    calls.append({QStringLiteral("restore"), {}, {}, {}, {}});
    co_await _turn(QStringLiteral("restore"));
    if (restoreFailure)
        throw *restoreFailure;
    refreshToken = storedToken;
    co_return storedToken;
}

QCoro::Task<void> ScriptedGateway::signOut()
{
    calls.append({QStringLiteral("signOut"), {}, {}, {}, {}});
    refreshToken = false;
    ++epoch;
    co_await _turn(QStringLiteral("signOut"));
}

QCoro::Task<void> ScriptedGateway::sendPasswordReset(QString email)
{
    calls.append({QStringLiteral("sendPasswordReset"), email, {}, {}, {}});
    co_await _turn(QStringLiteral("sendPasswordReset"));
}

QCoro::Task<QJsonObject> ScriptedGateway::get(QString path, QString pharmacyId, api::Query query)
{
    const Call call{QStringLiteral("get"), path, pharmacyId, query, {}};
    calls.append(call);
    co_await _turn(path);
    co_return _answer(call);
}

QCoro::Task<QJsonObject> ScriptedGateway::post(QString action, QString pharmacyId, QJsonObject body)
{
    const Call call{QStringLiteral("post"), action, pharmacyId, {}, body};
    calls.append(call);
    co_await _turn(QStringLiteral("actions/") + action);
    co_return _answer(call);
}

QCoro::Task<QByteArray> ScriptedGateway::prescription(QString orderId, QString pharmacyId)
{
    const Call call{QStringLiteral("prescription"), orderId, pharmacyId, {}, {}};
    calls.append(call);
    co_await _turn(QStringLiteral("prescription"));
    if (const auto it = failures.constFind(QStringLiteral("prescription")); it != failures.cend() && it->has_value())
        throw **it;
    co_return images.value(orderId);
}

std::unique_ptr<api::EventSubscription> ScriptedGateway::events(QString pharmacyId)
{
    auto subscription = std::make_unique<ScriptedSubscription>(pharmacyId);
    streams.append(subscription.get());
    return subscription;
}

QJsonObject envelope(const QList<QJsonObject> &rows, const QJsonValue &nextCursor)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    QJsonObject reply;
    reply.insert(QStringLiteral("rows"), array);
    reply.insert(QStringLiteral("nextCursor"), nextCursor);
    return reply;
}

} // namespace selvaro::test
