// Answers that no honest server sends: none is believed, none takes memory or time without end.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Cirrus/platform/http/HttpSession.h"
#include "tests/support/Waiting.h"
#include <Cirrus/emulator/LocalDrive.h>

namespace cirrus::tests {
namespace {

using emulator::Answer;
using emulator::Ending;

const std::string ok = "HTTP/1.1 200 OK\r\n";
const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n";

std::string repeated(std::string_view text, std::size_t size) {
    std::string result;
    while (result.size() < size) {
        result += text;
    }
    return result;
}

class HostileAnswerTest : public testing::Test {
protected:
    /// The body of the answer to a request, or the text of the error.
    static std::string outcome(const std::string& method = "POST", HeaderFields headers = {}) {
        Awaited<HttpOutcome> ended;
        HttpSession::shared().start(
            {.request = {.url = Url::parse("https://www.googleapis.com/").value(),
                         .method = method,
                         .headers = std::move(headers),
                         .body = {}},
             .progress = {},
             .completion = [&](HttpOutcome outcome) { ended.give(std::move(outcome)); },
             .outcome = {}});
        auto outcome = ended.take().value();
        return outcome.error ? outcome.error->text : outcome.body.value();
    }

    std::unique_ptr<emulator::LocalDrive> drive_ = emulator::LocalDrive::start().value();
    emulator::Emulator& emulator_ = **drive_;
};

TEST_F(HostileAnswerTest, EndsWithAnErrorThatSaysWhy) {
    const std::string field = "X: " + std::string(1000, 'x') + "\r\n";
    // Newer versions of libcurl find some of them out by themselves, and say it in other words.
    const std::vector<std::tuple<Answer, std::string>> rows{
        {{.raw = chunked + "0\r\n" + repeated(field, 400'000)}, "longer than 300 KiB"},
        {{.raw = repeated("HTTP/1.1 103 Early Hints\r\n" + field + "\r\n", 400'000)}, ""},
        {{.raw = ok + "X: " + std::string(200'000, 'x')}, ""},
        {{.raw = chunked + "1;" + std::string(isPlainPosix ? 20 : 20'000'000, 'x'),
          .ending = isPlainPosix ? Ending::close : Ending::keepOpen},
         ""},
        {{.raw = ok + "Location: https://elsewhere/\r\n", .ending = Ending::close}, "head"},
        {{.raw = ok + "Content-Length: 2\r\n\r\nx", .ending = Ending::close}, ""}};
    for (const auto& [answer, expected] : rows) {
        SCOPED_TRACE(answer.raw->substr(0, 99));
        emulator_.setHook([answer](const auto&) { return answer; });
        const auto text = outcome();
        EXPECT_TRUE(text.contains(expected)) << text;
        for (const auto* wrong : {"x", "Nothing moved for 10000 ms", "Out of memory"}) {
            EXPECT_NE(text, wrong);
        }
    }
}

TEST_F(HostileAnswerTest, NeverAnswersTheNextRequestToo) {
    const std::string head = ok + "Content-Length: 1\r\n\r\n";
    // The second record begins with the body and goes on with what looks like another answer.
    emulator_.setHook([&](const auto&) {
        return Answer{.raw = head + "x" + ok + "Content-Length: 4\r\n\r\nevil",
                      .pauseAfter = {head.size()}};
    });
    EXPECT_EQ(outcome(), "x");
    if (isPlainPosix) {
        GTEST_SKIP() << "Only the system can tell what was received before the request.";
    }
    emulator_.setHook([](const auto&) { return Answer{.body = "good"}; });
    const auto next = outcome();
    EXPECT_TRUE(next == "good" || next == "The answer came before its request") << next;
    EXPECT_EQ(outcome(), "good");
}

TEST_F(HostileAnswerTest, IsSentALongHeadAfterABody) {
    emulator_.setHook([](const auto&) { return Answer{.body = "good"}; });
    EXPECT_EQ(outcome(), "good");
    EXPECT_EQ(outcome("GET", {{"X-Long", std::string(40'000, 'x')}}), "good");
}

TEST_F(HostileAnswerTest, TellsNobodyThePasswordOfAProxy) {
    connectToTestServer({}); // the proxy of a test server is none
    for (const auto* proxy :
         {"http://user:secret@[bad", "odd://user:secret@host", "http://user:secret@ho st:1"}) {
        ::setenv("https_proxy", proxy, 1);
        EXPECT_EQ(outcome(), "The proxy's address is of no use") << proxy;
    }
    ::unsetenv("https_proxy");
}

} // namespace
} // namespace cirrus::tests
