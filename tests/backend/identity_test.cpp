// The identity paths: key check, sign-in refusals, rotating refresh tokens, reset mail.
#include "backend_fixture.h"

namespace selvaro::test {
namespace {

using IdentityTest = BackendTest;

// Each case posts one sign-in body and expects status 400 with the exact message; what names the
// case in a failure.
TEST_F(IdentityTest, SignInRefusalsUseTheIdentityServiceMessages)
{
    struct Case {
        const char *what;
        std::string key;
        json body;
        std::string message;
    };
    const std::string email = backend->email().toStdString();
    // The first case pairs a wrong key with a made-up password and must get the key message: the
    // key is judged before the credentials. An unknown address and a wrong password share one
    // message, so that reply does not show which addresses have an account.
    const std::vector<Case> cases = {
        {"wrong key", "AIzaWrongKey", {{"email", email}, {"password", "x"}}, "API key not valid. Please pass a valid API key."},
        {"wrong password", http->apiKey, {{"email", email}, {"password", "not-it"}}, "INVALID_LOGIN_CREDENTIALS"},
        {"unknown address", http->apiKey, {{"email", "nobody@selvaro.ly"}, {"password", "x"}}, "INVALID_LOGIN_CREDENTIALS"},
        {"no password", http->apiKey, {{"email", email}}, "MISSING_PASSWORD"},
        {"not an address", http->apiKey, {{"email", "pharmacist"}, {"password", "x"}}, "INVALID_EMAIL"},
    };
    for (const Case &c : cases) {
        const Reply r = http->post("/identity/v1/accounts:signInWithPassword?key=" + c.key, c.body);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.body["error"].value("message", ""), c.message) << c.what;
    }
}

TEST_F(IdentityTest, SignInAnswersTokensAndTheLifetime)
{
    // The address is sent with two spaces before it and one after, so a 200 shows that they are
    // trimmed.
    const Reply r = http->post("/identity/v1/accounts:signInWithPassword?key=" + http->apiKey,
                               {{"email", "  " + backend->email().toStdString() + " "},
                                {"password", backend->password().toStdString()},
                                {"returnSecureToken", true}});
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_FALSE(r.body.value("idToken", "").empty());
    EXPECT_FALSE(r.body.value("refreshToken", "").empty());
    // The lifetime is a string, not a number; value() with a string default throws on a number.
    EXPECT_EQ(r.body.value("expiresIn", ""), "3600");
    // Uses the new ID token on a pharmacy path, which shows that a token from the identity path is
    // accepted there.
    EXPECT_EQ(http->read("bootstrap", "", r.body.value("idToken", "")).status, 200);
}

TEST_F(IdentityTest, RefreshTokensRotateAndASpentOneIsRefused)
{
    // A separate client, so the sign-in and the rotation here leave the refresh token held by the
    // shared http client alone.
    HttpsClient own(*backend);
    ASSERT_FALSE(own.signIn(backend->email().toStdString(), backend->password().toStdString()).empty());
    const std::string first = own.refreshToken;
    const Reply renewed = own.postForm("/securetoken/v1/token?key=" + own.apiKey,
                                       "grant_type=refresh_token&refresh_token=" + encode(first));
    ASSERT_EQ(renewed.status, 200) << renewed.raw;
    const std::string second = renewed.body.value("refresh_token", "");
    // The first exchange spends first and hands out second; from here on first must fail and
    // second must work.
    EXPECT_NE(second, first);
    EXPECT_EQ(renewed.body.value("expires_in", ""), "3600");
    EXPECT_EQ(own.read("bootstrap", "", renewed.body.value("id_token", "")).status, 200);

    const Reply again = own.postForm("/securetoken/v1/token?key=" + own.apiKey,
                                     "grant_type=refresh_token&refresh_token=" + encode(first));
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body["error"].value("message", ""), "INVALID_REFRESH_TOKEN");
    // Sends the unspent token with a wrong key; the last check then spends it with the right key.
    const Reply badKey = own.postForm("/securetoken/v1/token?key=nope",
                                      "grant_type=refresh_token&refresh_token=" + encode(second));
    EXPECT_EQ(badKey.status, 400);
    // The refusal with a bad key did not spend the newest token.
    EXPECT_EQ(own.postForm("/securetoken/v1/token?key=" + own.apiKey,
                           "grant_type=refresh_token&refresh_token=" + encode(second)).status, 200);
}

TEST_F(IdentityTest, PasswordResetWritesTheOutboxAndUnknownAddressesSayEmailNotFound)
{
    const std::string path = "/identity/v1/accounts:sendOobCode?key=" + http->apiKey;
    const Reply unknown = http->post(path, {{"requestType", "PASSWORD_RESET"}, {"email", "nobody@selvaro.ly"}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body["error"].value("message", ""), "EMAIL_NOT_FOUND");
    const Reply known = http->post(path, {{"requestType", "PASSWORD_RESET"}, {"email", backend->email().toStdString()}});
    EXPECT_EQ(known.status, 200) << known.raw;
    const Reply outbox = http->admin("GET", "outbox");
    // back() on an empty array is undefined, so stop here if nothing was written.
    ASSERT_FALSE(outbox.body["rows"].empty());
    // The last row is taken as the newest mail, so it must be the one for the known address, not
    // the unknown one.
    EXPECT_EQ(outbox.body["rows"].back().value("email", ""), backend->email().toStdString());
}

TEST_F(IdentityTest, ExpiredAndRevokedTokensAreUnauthenticated)
{
    // Works on the second account with its own client, because the revocation below ends that
    // account's sessions.
    HttpsClient own(*backend);
    const std::string idToken = own.signIn(backend->email(1).toStdString(), backend->password(1).toStdString());
    ASSERT_EQ(own.read("bootstrap", "", idToken).status, 200);
    // Expiry hits the ID token, while the revocation below ends the refresh token as well.
    ASSERT_EQ(own.admin("POST", "tokens/expire", {{"email", backend->email(1).toStdString()}}).status, 200);
    const Reply expired = own.read("bootstrap", "", idToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"].value("code", ""), "unauthenticated");
    // The refresh token still works after the ID token expired, until the session is revoked.
    const Reply renewed = own.postForm("/securetoken/v1/token?key=" + own.apiKey,
                                       "grant_type=refresh_token&refresh_token=" + encode(own.refreshToken));
    ASSERT_EQ(renewed.status, 200);
    ASSERT_EQ(own.admin("POST", "sessions/revoke", {{"email", backend->email(1).toStdString()}}).status, 200);
    // This ID token was issued after the expiry command, so the 401 comes from the revocation.
    EXPECT_EQ(own.read("bootstrap", "", renewed.body.value("id_token", "")).status, 401);
    EXPECT_EQ(own.postForm("/securetoken/v1/token?key=" + own.apiKey,
                           "grant_type=refresh_token&refresh_token=" + encode(renewed.body.value("refresh_token", "")))
                  .status, 400);
    // The shared second-account token of the suite is gone too; sign in again for later cases.
    otherToken = http->signIn(backend->email(1).toStdString(), backend->password(1).toStdString());
}

} // namespace
} // namespace selvaro::test

namespace selvaro::test {
namespace {

TEST(BackendSignInLimit, RepeatedWrongPasswordsPauseTheAccount)
{
    // Runs its own process with the limit set to 3 tries, so the paused account does not affect
    // the other suites.
    BackendProcess backend({QStringLiteral("empty"), 15, 3600, {QStringLiteral("--sign-in-tries"), QStringLiteral("3")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string email = backend.email().toStdString();
    const std::string path = "/identity/v1/accounts:signInWithPassword?key=" + http.apiKey;
    // Two wrong tries stay under the limit of 3, so the right password still works afterwards.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(http.post(path, {{"email", email}, {"password", "wrong"}}).body["error"].value("message", ""),
                  "INVALID_LOGIN_CREDENTIALS");
    // A success in between starts the count again.
    EXPECT_FALSE(http.signIn(email, backend.password().toStdString()).empty());
    // The third of these reaches the limit; the replies are not checked, as the next request tells
    // the outcome.
    for (int i = 0; i < 3; ++i)
        http.post(path, {{"email", email}, {"password", "wrong"}});
    // The password is right this time, so a TOO_MANY_ATTEMPTS refusal comes from the pause and not
    // from the credentials.
    const Reply paused = http.post(path, {{"email", email}, {"password", backend.password().toStdString()}});
    EXPECT_EQ(paused.status, 400);
    // rfind with position 0 is a starts-with test, so more text may follow the code.
    EXPECT_EQ(paused.body["error"].value("message", "").rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    // Other accounts are not affected.
    EXPECT_FALSE(http.signIn(backend.email(1).toStdString(), backend.password(1).toStdString()).empty());
}

} // namespace
} // namespace selvaro::test
