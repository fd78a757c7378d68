#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/workspace_internal.h"

#include <QRandomGenerator>

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

// ---------------------------------------------------------------------------------------------
// Actions

QString PharmacyWorkspace::requestId() const
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray random(reinterpret_cast<const char *>(words.data()),
                            static_cast<qsizetype>(words.size() * sizeof(quint32)));
    const qint64 micros = m_clock.now().toMSecsSinceEpoch() * 1000;
    return QString::number(micros) + u'_' + QString::fromLatin1(random.toHex());
}

QCoro::Task<bool> PharmacyWorkspace::mutate(Action action, QJsonObject body)
{
    if (!canAct())
        co_return false;
    body.insert(QStringLiteral("requestId"), requestId());
    m_pending = PendingOperation{action, m_pharmacyId, body};
    m_lastResult.reset();
    co_return co_await _sendPending();
}

void PharmacyWorkspace::clearErrorMessage()
{
    m_errorMessage.clear();
    _notify();
}

QCoro::Task<bool> PharmacyWorkspace::_sendPending()
{
    if (!m_pending || m_sending || m_phase != ConnectionPhase::online
        || m_pending->pharmacyId != m_pharmacyId)
        co_return false;
    const qint64 g = m_generation;
    const PendingOperation op = *m_pending;
    auto stillPending = [this, id = op.requestId()] {
        return m_pending && m_pending->requestId() == id;
    };
    m_sending = true;
    m_errorMessage.clear();
    m_lastActionFailureCode.clear();
    _notify();

    std::exception_ptr failure;
    try {
        // Do not send an action into a back end that does not answer right now.
        co_await m_gateway->get(QStringLiteral("health"), op.pharmacyId);
        if (m_generation != g || m_phase != ConnectionPhase::online || !stillPending()
            || m_pharmacyId != op.pharmacyId) {
            m_sending = false;
            _notify();
            co_return false;
        }
        const QString action = actionName(op.action);
        const QJsonObject reply = co_await m_gateway->post(action, op.pharmacyId, op.body);
        if (m_generation != g || m_phase != ConnectionPhase::online || !stillPending()) {
            m_sending = false;
            _notify();
            co_return false;
        }
        m_pending.reset();
        m_lastResult = reply;
        // The row on screen carries the version the back end now holds, so the next change
        // of it is not refused as a conflict.
        followReply(m_inventory, reply);
        // A saved profile comes back whole: it is taken at once, so the next save sends its
        // version even when the save's own refresh has to wait for one already under way.
        if (op.action == Action::profile) {
            const QJsonObject saved = reply.value(QStringLiteral("profile")).toObject();
            for (auto it = saved.begin(); it != saved.end(); ++it)
                m_profile.insert(it.key(), it.value());
        }
        // A refresh already under way may have read before the action: one more follows it.
        if (m_refreshing)
            m_refreshAgain = true;
        const bool closesAlerts = op.action == Action::quote || op.action == Action::advance
                                  || op.action == Action::complete || op.action == Action::cancel;
        const QJsonValue orderId = op.body.value(kOrderId);
        if (closesAlerts && orderId.isString())
            dismissAlertsForOrder(orderId.toString());
        co_await refresh();
        _notify();
        m_sending = false;
        _notify();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    const auto api = apiFailureOf(failure);
    if (!api) {
        // Nothing says whether the action was carried out.
        if (m_generation == g)
            lock(checkingMessage);
    } else if (m_generation != g || !stillPending()) {
        // Someone else already settled or abandoned it.
    } else if (api->connection()) {
        lock(checkingMessage);
    } else {
        m_pending.reset();
        m_errorMessage = api->message();
        m_lastActionFailureCode = api->code();
        if (api->code() == u"unauthenticated" || api->code() == u"permission-denied")
            lock(api->message());
    }
    m_sending = false;
    _notify();
    co_return false;
}

namespace {

// What the pharmacist reads when a check finds the operation refused: the pickup's own text for
// a pickup; for any other operation that nothing of it was recorded, with the server's reason
// when the refusal carries one.
QString rejectedMessage(Action action, const QJsonValue &result)
{
    if (action == Action::complete)
        return PharmacyWorkspace::pickupRejectedMessage;
    const QString reason = result.isObject() ? textOf(result.toObject(), QStringLiteral("message")).trimmed()
                                             : QString();
    if (reason.isEmpty())
        return PharmacyWorkspace::operationRejectedMessage;
    return PharmacyWorkspace::operationRejectedMessage + QStringLiteral(" السبب: ") + reason;
}

} // namespace

QCoro::Task<OperationStatus> PharmacyWorkspace::checkPending()
{
    if (m_phase != ConnectionPhase::online || !m_pending || m_sending)
        co_return OperationStatus::unavailable;
    const qint64 g = m_generation;
    const PendingOperation op = *m_pending;
    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await m_gateway->get(
            QStringLiteral("operation"), op.pharmacyId, queryOf(QStringLiteral("requestId"), op.requestId()));
        if (m_generation != g || !m_pending || m_pending->requestId() != op.requestId())
            co_return OperationStatus::unavailable;
        const OperationStatus status = operationStatusNamed(textOf(reply, kStatus));
        if (status != OperationStatus::committed && status != OperationStatus::rejected)
            co_return status;
        const QJsonValue result = reply.value(QStringLiteral("result"));
        m_lastResult = result.isObject() ? std::optional<QJsonObject>(result.toObject()) : std::nullopt;
        m_pending.reset();
        m_errorMessage =
            status == OperationStatus::rejected ? rejectedMessage(op.action, result) : QString();
        co_await refresh();
        _notify();
        co_return status;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation == g)
        lock(_failureText(failure));
    co_return OperationStatus::unavailable;
}

QCoro::Task<bool> PharmacyWorkspace::retryPending()
{
    const OperationStatus status = co_await checkPending();
    if (status != OperationStatus::unknown)
        co_return false;
    // The back end never saw it: the same action, body and request id go out again.
    co_return co_await _sendPending();
}

QCoro::Task<bool> PharmacyWorkspace::deleteInventory(QString inventoryId, QJsonValue expectedUpdateVersion)
{
    QJsonObject body = objectOf(QStringLiteral("inventoryId"), inventoryId);
    const bool absent = expectedUpdateVersion.isNull() || expectedUpdateVersion.isUndefined()
                        || (expectedUpdateVersion.isString() && expectedUpdateVersion.toString().isEmpty());
    if (!absent)
        body.insert(QStringLiteral("expectedUpdateVersion"), expectedUpdateVersion);
    co_return co_await mutate(Action::inventoryDelete, body);
}

QCoro::Task<bool> PharmacyWorkspace::batchAddInventory(QJsonArray items)
{
    co_return co_await mutate(Action::inventoryBatch, objectOf(QStringLiteral("items"), items));
}

} // namespace selvaro::workspace
