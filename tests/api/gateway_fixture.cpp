#include "api/gateway_fixture.h"
#include "platform/session_vault.h"

using namespace Qt::StringLiterals;

namespace selvaro::test {

ScriptedVault::ScriptedVault()
{
    for (const QString &method : {u"read"_s, u"write"_s, u"clear"_s}) {
        m_dispatcher.addMethod(method, [this, method](const QVariant &argument,
                                                      channel::PendingReply reply) {
            if (hold) {
                m_held.push_back([this, method, argument, reply] { answer(method, argument, reply); });
                return;
            }
            answer(method, argument, reply);
        });
    }
    m_messenger.setDispatcher(QString::fromLatin1(channel::kSessionVaultChannel), &m_dispatcher);
}

void ScriptedVault::answerHeld()
{
    hold = false;
    std::vector<std::function<void()>> held;
    held.swap(m_held);
    for (auto &f : held)
        f();
}

void ScriptedVault::answer(const QString &method, const QVariant &argument,
                           channel::PendingReply reply)
{
    if (failNext) {
        failNext = false;
        log.append(method + u":failed"_s);
        reply.send(channel::Reply::error(failCode, u"Windows credential storage unavailable"_s));
        return;
    }
    if (method == u"read") {
        log.append(method);
        reply.send(channel::Reply::success(stored ? QVariant(*stored) : QVariant()));
    } else if (method == u"write") {
        log.append(u"write:"_s + argument.toString());
        stored = argument.toString();
        reply.send(channel::Reply::success());
    } else {
        log.append(method);
        stored.reset();
        reply.send(channel::Reply::success());
    }
}

DeploymentSettings settingsFor(const QString &baseUrl, const QString &caFile)
{
    DeploymentSettings s = DeploymentSettings::builtIn();
    s.backendUrl = baseUrl + u"/desktopPharmacyApi"_s;
    s.identityUrl = baseUrl + u"/identity"_s;
    s.tokenUrl = baseUrl + u"/securetoken"_s;
    s.apiKey = u"test-api-key-0123456789-0123456789abcd"_s;
    s.caFile = caFile;
    return s;
}

} // namespace selvaro::test

#include <httplib.h>

#include <gtest/gtest.h>

namespace selvaro::test {

PeerGateway::PeerGateway(Timings t, bool trustPeer) : timings(t)
{
    peer.json("POST", kSignInPath, 200,
              R"({"idToken":"id-1","refreshToken":"r-1","expiresIn":"3600"})");
    peer.on("POST", kTokenPath, [](const httplib::Request &, httplib::Response &response, int hit) {
        const std::string n = std::to_string(hit + 2);
        response.set_content(R"({"id_token":"id-)" + n + R"(","refresh_token":"r-)" + n
                                 + R"(","expires_in":3600})",
                             "application/json");
    });
    gateway = std::make_unique<api::RestPharmacyGateway>(
        std::make_unique<platform::SessionVault>(&vault.messenger()),
        settingsFor(peer.url(), trustPeer ? peer.caFile() : QString()), timings, clock);
}

void PeerGateway::signIn(bool remember)
{
    const Captured<void> done =
        run(gateway->signIn(u"pharmacist@example.com"_s, u"secret"_s, remember));
    ASSERT_TRUE(done.value) << (done.failure ? done.failure->message().toStdString() : "");
}

} // namespace selvaro::test
