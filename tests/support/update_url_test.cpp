// The update-address fetch against a real HTTP server on the loopback
// interface, and the Base64 coding behind its Basic authorisation.

#include "support/Indication_Tools.h"
#include "support/RemoteUpdate.h"
#include "support/SysProperties.h"
#include "tests/common/Loopback.h"
#include "tests/common/TestPlatform.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

const std::string kLog = "log_quoteforge.txt";
const std::string kFailed = "50x Internal Application Error";

class UpdateUrl : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.captureAllAppends();
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("done", "text/plain"); });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_.Get("/auth", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            authorization_.push_back(req.has_header("Authorization") ? req.get_header_value("Authorization")
                                                                      : std::string("<none>"));
            res.set_content("ok", "text/plain");
        });
        server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/data.txt");
        });
        server_.Get("/to-ok", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/ok");
        });
        server_.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(port_) + "/auth");
        });
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server_.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                std::string block(64 * 1024, 'x');
                for (int i = 0; i < 320; ++i)  // 20 MB
                    if (!sink.write(block.data(), block.size())) return false;
                bigBodySent_ = true;
                sink.done();
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server already listening.
        for (int i = 0; i < 1000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(server_.is_running());

        RemoteUpdateLimits limits;
        limits.http.connectTimeoutMs = 5'000;
        limits.http.totalTimeoutMs = 20'000;
        setRemoteUpdateLimits(limits);
        SysProperties.store(nullptr);
    }
    void TearDown() override {
        server_.stop();
        thread_.join();
        setRemoteUpdateLimits(RemoteUpdateLimits{});
        SysProperties.store(nullptr);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void configure(Properties p) { SysProperties.store(std::make_shared<const Properties>(std::move(p))); }
    std::vector<std::string> authorizations() {
        std::lock_guard<std::mutex> lock(mutex_);
        return authorization_;
    }

    TestPlatform platform_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> authorization_;
    std::atomic<bool> bigBodySent_{false};
};

TEST_F(UpdateUrl, AnythingButAnHttpAddressIsAbsentAndSilent) {
    for (const char* text : {"", "not a url", "127.0.0.1/ok", "ftp://127.0.0.1/x", "file:///etc/passwd",
                             "mailto:someone@example.com", "http://", "gopher://127.0.0.1:70/"}) {
        EXPECT_EQ(Indication_Tools::getUrl(std::string(text)), std::nullopt) << text;
    }
    EXPECT_EQ(Indication_Tools::getUrl(std::nullopt), std::nullopt);
    EXPECT_EQ(platform_.out(), "");
    EXPECT_EQ(platform_.file(kLog), "");
}

TEST_F(UpdateUrl, SuccessGivesTheStatusLineAndNoMessage) {
    EXPECT_EQ(Indication_Tools::getUrl(url("/ok")), "HTTP/1.1 200 OK");
    // The scheme is matched whatever its case.
    EXPECT_EQ(Indication_Tools::getUrl("HTTP://127.0.0.1:" + std::to_string(port_) + "/ok"), "HTTP/1.1 200 OK");
    EXPECT_EQ(platform_.out(), "");
}

TEST_F(UpdateUrl, ErrorStatusIsReturnedAfterAReadMessage) {
    EXPECT_EQ(Indication_Tools::getUrl(url("/missing")), "HTTP/1.1 404 Not Found");
    const std::string console = platform_.out();
    EXPECT_EQ(console.rfind("[Indication_Tools] : getUrl : Error [read] : ", 0), 0u) << console;
    EXPECT_NE(platform_.file(kLog).find("  |_ [Indication_Tools] : getUrl : Error [read] : "), std::string::npos);
}

TEST_F(UpdateUrl, BodyIsReadToItsEnd) {
    EXPECT_EQ(Indication_Tools::getUrl(url("/big")), "HTTP/1.1 200 OK");
    EXPECT_TRUE(bigBodySent_.load());
}

TEST_F(UpdateUrl, BasicAuthorisationOnlyWithALogin) {
    // No login, or an empty one: no header, whatever the password.
    Indication_Tools::getUrl(url("/auth"));
    configure({{"INDICEGIF_URLUPDATE_PASSWORD", "secret"}});
    Indication_Tools::getUrl(url("/auth"));
    configure({{"INDICEGIF_URLUPDATE_LOGIN", ""}, {"INDICEGIF_URLUPDATE_PASSWORD", "secret"}});
    Indication_Tools::getUrl(url("/auth"));
    // Login and password; then login alone, which sends "user:".
    configure({{"INDICEGIF_URLUPDATE_LOGIN", "user"}, {"INDICEGIF_URLUPDATE_PASSWORD", "pa:ss"}});
    Indication_Tools::getUrl(url("/auth"));
    configure({{"INDICEGIF_URLUPDATE_LOGIN", "user"}});
    Indication_Tools::getUrl(url("/auth"));

    EXPECT_EQ(authorizations(), (std::vector<std::string>{"<none>", "<none>", "<none>", "Basic dXNlcjpwYTpzcw==",
                                                          "Basic dXNlcjo="}));
}

// The login and password go out as the bytes the configuration file holds,
// whether their lines are UTF-8 or ISO 8859-1.
TEST_F(UpdateUrl, CredentialsGoOutAsTheFileHoldsThem) {
    for (const char* bytes : {"INDICEGIF_URLUPDATE_LOGIN=jos\xC3\xA9\nINDICEGIF_URLUPDATE_PASSWORD=\xE2\x82\xAC" "5\n",
                              "INDICEGIF_URLUPDATE_LOGIN=jos\xE9\nINDICEGIF_URLUPDATE_PASSWORD=\xA4" "5\n",
                              "INDICEGIF_URLUPDATE_LOGIN=jos\xC3\xA9\nINDICEGIF_URLUPDATE_PASSWORD=\xA4" "5\n"}) {
        platform_.setFile("credentials.ini", bytes);
        PropertiesReading reading;
        Properties table = Indication_Tools::GetFileProperties("credentials.ini", reading);
        SysProperties.store(std::make_shared<const Properties>(std::move(table)), reading.latin1Keys);
        Indication_Tools::getUrl(url("/auth"));
    }
    // "jos\xC3\xA9:\xE2\x82\xAC5", "jos\xE9:\xA45" and "jos\xC3\xA9:\xA45" in Base64.
    EXPECT_EQ(authorizations(),
              (std::vector<std::string>{"Basic am9zw6k64oKsNQ==", "Basic am9z6TqkNQ==", "Basic am9zw6k6pDU="}));
}

// A reason phrase in ISO 8859-1 reaches the log as UTF-8.
TEST_F(UpdateUrl, Latin1ReasonPhraseIsLoggedAsUtf8) {
    TricklingServer server("HTTP/1.1 404 Non trouv\xE9\r\nContent-Length: 0\r\n\r\n", " ");
    EXPECT_EQ(Indication_Tools::getUrl(server.url()), "HTTP/1.1 404 Non trouv\xC3\xA9");
    EXPECT_NE(platform_.file(kLog).find("the server answered \"HTTP/1.1 404 Non trouv\xC3\xA9\""), std::string::npos);
}

TEST_F(UpdateUrl, AuthorisationIsNotForwardedToAnotherHost) {
    configure({{"INDICEGIF_URLUPDATE_LOGIN", "user"}, {"INDICEGIF_URLUPDATE_PASSWORD", "pa:ss"}});
    EXPECT_EQ(Indication_Tools::getUrl(url("/to-other-host")), "HTTP/1.1 200 OK");
    EXPECT_EQ(authorizations(), std::vector<std::string>{"<none>"});
    // Credentials written into the address stay behind too.
    configure({});
    EXPECT_EQ(Indication_Tools::getUrl("http://bob:Sesame42@127.0.0.1:" + std::to_string(port_) + "/to-other-host"),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(authorizations(), (std::vector<std::string>{"<none>", "<none>"}));
}

TEST_F(UpdateUrl, RedirectsAreFollowedWithinHttpOnlyAndBounded) {
    EXPECT_EQ(Indication_Tools::getUrl(url("/to-ok")), "HTTP/1.1 200 OK");
    EXPECT_EQ(platform_.out(), "");

    // Another scheme is refused: the redirect's own status is all there is.
    EXPECT_EQ(Indication_Tools::getUrl(url("/to-ftp")), "HTTP/1.1 302 Found");
    EXPECT_NE(platform_.out().find("getUrl : Error [read] : "), std::string::npos);

    platform_.clearOut();
    EXPECT_EQ(Indication_Tools::getUrl(url("/loop")), "HTTP/1.1 302 Found");
    EXPECT_NE(platform_.out().find("getUrl : Error [read] : "), std::string::npos);
}

TEST_F(UpdateUrl, UnreachablePortGivesTheFixedErrorText) {
    LoopbackSocket closed(false);
    const int port = closed.port();
    closed.close();
    EXPECT_EQ(Indication_Tools::getUrl("http://127.0.0.1:" + std::to_string(port) + "/"), kFailed);
    EXPECT_NE(platform_.out().find("[Indication_Tools] : getUrl : Error [read] : "), std::string::npos);
}

TEST_F(UpdateUrl, ServerThatNeverAnswersIsCutByTheTimeLimit) {
    RemoteUpdateLimits limits;
    limits.http.connectTimeoutMs = 1'000;
    limits.http.totalTimeoutMs = 800;
    setRemoteUpdateLimits(limits);
    LoopbackSocket silent(true);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Indication_Tools::getUrl("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), kFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(platform_.out().find("getUrl : Error [read] : "), std::string::npos);
}

TEST_F(UpdateUrl, TricklingServerIsCutByTheTimeLimit) {
    RemoteUpdateLimits limits;
    limits.http.connectTimeoutMs = 1'000;
    limits.http.totalTimeoutMs = 1'500;
    setRemoteUpdateLimits(limits);
    {
        // One byte a second of the head itself: no status line ever comes.
        TricklingServer server("", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Indication_Tools::getUrl("http://127.0.0.1:" + std::to_string(server.port()) + "/"), kFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    {
        // The head at once, then a body that never ends: the status line stays
        // the result, after the read error.
        platform_.clearOut();
        TricklingServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", "x");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Indication_Tools::getUrl("http://127.0.0.1:" + std::to_string(server.port()) + "/"),
                  "HTTP/1.1 200 OK");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_NE(platform_.out().find("getUrl : Error [read] : "), std::string::npos);
    }
}

TEST_F(UpdateUrl, PasswordNeverReachesConsoleOrLog) {
    configure({{"INDICEGIF_URLUPDATE_LOGIN", "user"}, {"INDICEGIF_URLUPDATE_PASSWORD", "Sesame42"}});
    LoopbackSocket closed(false);
    const int port = closed.port();
    closed.close();
    Indication_Tools::getUrl(url("/missing"));
    Indication_Tools::getUrl("http://bob:Sesame42@127.0.0.1:" + std::to_string(port) + "/");
    Indication_Tools::getUrl("http://bob:Sesame42@127.0.0.1:" + std::to_string(port_) + "/missing");
    EXPECT_FALSE(platform_.out().empty());
    EXPECT_EQ(platform_.out().find("Sesame42"), std::string::npos) << platform_.out();
    EXPECT_EQ(platform_.file(kLog).find("Sesame42"), std::string::npos);
}

// A request the client cannot even prepare is told apart from a failed read,
// and its text hides the password too.
TEST_F(UpdateUrl, RequestThatCannotBePreparedIsAnInitError) {
    struct UnpreparedClient : PlatformWrapper {
        using PlatformWrapper::PlatformWrapper;
        HttpGetResult httpGet(const std::string&, const std::optional<std::string>&,
                              const HttpGetLimits&) override {
            HttpGetResult refused;
            refused.outcome = HttpGetResult::Outcome::SetupFailed;
            refused.error = "no memory for the password Sesame42";
            return refused;
        }
    } client{platform_};
    ScopedPlatform installed{client};
    configure({{"INDICEGIF_URLUPDATE_LOGIN", "user"}, {"INDICEGIF_URLUPDATE_PASSWORD", "Sesame42"}});
    EXPECT_EQ(Indication_Tools::getUrl(url("/ok")), kFailed);
    EXPECT_NE(platform_.out().find("getUrl : Error [init] : no memory for the password ***"), std::string::npos)
        << platform_.out();
}

// ---- Base64 -----------------------------------------------------------------

std::optional<std::vector<uint8_t>> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Base64, KnownVectorsAndPadding) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:", "dXNlcjo="},
    };
    for (auto [plain, coded] : vectors) {
        EXPECT_EQ(Indication_Tools::base64Encode(std::optional<std::string>(plain)), coded) << plain;
        EXPECT_EQ(Indication_Tools::base64Decode(std::optional<std::string>(coded)), plain) << coded;
        EXPECT_EQ(Indication_Tools::base64Encode(bytes(plain)), bytes(coded));
        EXPECT_EQ(Indication_Tools::base64Decode(bytes(coded)), bytes(plain));
    }
    EXPECT_EQ(Indication_Tools::base64Encode(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(Indication_Tools::base64Decode(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(Indication_Tools::base64Encode(std::optional<std::vector<uint8_t>>()), std::nullopt);
    EXPECT_EQ(Indication_Tools::base64Decode(std::optional<std::vector<uint8_t>>()), std::nullopt);
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<uint8_t> all;
    for (int n = 0; n < 3; ++n)  // three lengths, so each padding case meets every value
        for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
    for (size_t len : {all.size(), all.size() - 1, all.size() - 2}) {
        std::vector<uint8_t> in(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(len));
        auto coded = Indication_Tools::base64Encode(std::optional(in));
        ASSERT_TRUE(coded);
        EXPECT_EQ(coded->size(), (len + 2) / 3 * 4);
        EXPECT_EQ(Indication_Tools::base64Decode(coded), in);
    }
}

TEST(Base64, TextCharactersStandForTheirLowByte) {
    // "é" is U+00E9: one byte 0xE9, and back to the same character.
    EXPECT_EQ(Indication_Tools::base64Encode(std::optional<std::string>("\xC3\xA9")), "6Q==");
    EXPECT_EQ(Indication_Tools::base64Decode(std::optional<std::string>("6Q==")), "\xC3\xA9");
    // A byte that is not UTF-8 stands for itself.
    EXPECT_EQ(Indication_Tools::base64Encode(std::optional<std::string>("\xE9")), "6Q==");
}

TEST(Base64, MalformedInputDecodesToABoundedResult) {
    for (const char* text : {"====", "=", "Q", "QQ", "QUJ", "Q===", "!!!!", "QU JD", "QUJDRA"}) {
        auto out = Indication_Tools::base64Decode(bytes(text));
        ASSERT_TRUE(out) << text;
        EXPECT_LE(out->size(), std::string_view(text).size()) << text;
    }
    // Unpadded input decodes as the padded form would.
    EXPECT_EQ(Indication_Tools::base64Decode(std::optional<std::string>("QUJDRA")), "ABCD");
}

}  // namespace
