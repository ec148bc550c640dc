#include "framework/PHTTPStream.h"

#include "FrameworkTestSupport.h"
#include "ImageReaderTestSupport.h"
#include "framework/PJPGReader.h"
#include "support/PrintCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace FrameworkTest {

namespace {

// Every wait of the server ends after this, so it stops by itself whatever the client does.
constexpr int kServerWaitMilliseconds = 5000;
// How long the server tries to bind a port held by another process: 600 tries 50 ms apart.
constexpr int kBindTries = 600;
constexpr int kBindWaitMilliseconds = 50;

// A one-thread HTTP server on 127.0.0.1 port 80 (the stream's only port) that answers each
// connection it accepts with the next scripted response, records the request texts, and keeps
// every connection open until the client closes it, so an answer ends only where its bytes end.
class LoopbackServer
{
public:
    // Answers one connection by calling `sender` with its socket once the request is in.
    using Sender = std::function<void(int client, const std::atomic<bool>& stopping)>;
    explicit LoopbackServer(Sender sender) : LoopbackServer(std::vector<std::string>{""}, std::move(sender))
    {
    }

    explicit LoopbackServer(std::vector<std::string> responses, Sender sender = nullptr)
        : responses(std::move(responses)), sender(std::move(sender))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Ruviv::PHTTPStream::kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Another program's test may hold the port for a moment: the bind is retried for a while.
        int bound = -1;
        for (int tries = 0; listener >= 0 && tries < kBindTries; ++tries) {
            bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            if (bound == 0 || errno != EADDRINUSE) {
                break;
            }
            (void)::poll(nullptr, 0, kBindWaitMilliseconds);
        }
        if (listener < 0 || bound != 0 || ::listen(listener, 4) != 0) {
            bindError = std::strerror(errno);
            return;
        }
        thread = std::thread([this] { serve(); });
    }

    ~LoopbackServer()
    {
        stopping = true;
        if (thread.joinable()) {
            thread.join();
        }
        if (listener >= 0) {
            ::close(listener);
        }
    }

    // Empty when the port was bound; otherwise why not.
    std::string bindError;

    // The requests received so far (complete after the server's thread ended, or once the client
    // read the answer).
    std::vector<std::string> takeRequests()
    {
        stopping = true;
        if (thread.joinable()) {
            thread.join();
        }
        return requests;
    }

private:
    bool waitFor(int fd)
    {
        for (int waited = 0; waited < kServerWaitMilliseconds && !stopping; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve()
    {
        for (const std::string& response : responses) {
            if (!waitFor(listener)) {
                return;
            }
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request;
            char piece[512];
            while (request.find("\r\n\r\n") == std::string::npos && waitFor(client)) {
                const ssize_t got = ::recv(client, piece, sizeof(piece), 0);
                if (got <= 0) {
                    break;
                }
                request.append(piece, static_cast<size_t>(got));
            }
            requests.push_back(request);
            if (sender) {
                sender(client, stopping);
            } else {
                (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            }
            // Open until the client closes it (recv gives 0) or the server's wait ends.
            while (waitFor(client) && ::recv(client, piece, sizeof(piece), 0) > 0) {
            }
            ::close(client);
        }
    }

    std::vector<std::string> responses;
    std::vector<std::string> requests;
    Sender sender;
    std::atomic<bool> stopping{false};
    int listener = -1;
    std::thread thread;
};

class HTTPStream : public ImageReaderFixture
{
};

#define ASSERT_SERVER_BOUND(server)                                                                          \
    ASSERT_TRUE((server).bindError.empty())                                                                  \
        << "the HTTP tests need 127.0.0.1 port 80 and could not bind it: " << (server).bindError

std::string readAll(Ruviv::PStream& stream)
{
    std::string body;
    char piece[64];
    size_t got = 0;
    while ((got = stream.read(piece, sizeof(piece))) > 0) {
        body.append(piece, got);
    }
    return body;
}

// Sends the bytes one at a time, `gap` apart, while the client stays connected.
void trickle(int client, const std::atomic<bool>& stopping, const std::string& bytes, int gap)
{
    for (char byte : bytes) {
        pollfd closed{client, POLLIN, 0};
        if (stopping || ::send(client, &byte, 1, MSG_NOSIGNAL) != 1 || ::poll(&closed, 1, gap) != 0) {
            return;
        }
    }
}

// Header lines without end until the client goes or 64 MiB went.
void endlessHeader(int client, const std::atomic<bool>& stopping)
{
    std::string lines = "HTTP/1.1 200 OK\r\n";
    while (lines.size() < 4096) {
        lines += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    }
    for (size_t sent = 0; sent < (size_t{64} << 20) && !stopping; sent += lines.size()) {
        if (::send(client, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size())) {
            return;
        }
    }
}

// A response of the largest content length the header reader takes, whose body starts with
// `start` and then repeats `filler` in pieces of `piece` bytes, `gap` milliseconds apart, until the
// client goes or 256 MiB went.
LoopbackServer::Sender endlessBody(std::string start, char filler, size_t piece, int gap)
{
    return [start, filler, piece, gap](int client, const std::atomic<bool>& stopping) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" + start;
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) {
            return;
        }
        const std::string bytes(piece, filler);
        for (size_t sent = 0; sent < (size_t{256} << 20) && !stopping; sent += piece) {
            pollfd closed{client, POLLIN, 0};
            if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()) ||
                (gap > 0 && ::poll(&closed, 1, gap) != 0)) {
                return;
            }
        }
    };
}

// The start of a baseline JPEG of 16 x 16 texels and three components: its start marker and
// frame header; its scan would follow.
const std::string kSmallJpegFrame("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03"
                                  "\x01\x11\x00\x02\x11\x00\x03\x11\x00",
                                  21);

struct HostileServerCase
{
    const char* what;
    LoopbackServer::Sender sender;
};

} // namespace

// Each answer is refused (the stream does not open) within the bounds of every hostile input, the
// client running in a child process against the server thread of this one.
TEST_F(HTTPStream, HostileServersAreRefusedWithinBoundedTimeAndMemory)
{
    const HostileServerCase kCases[] = {
        {"endless header lines", &endlessHeader},
        {"one byte every 0.5 s",
         [](int client, const std::atomic<bool>& stopping) {
             trickle(client, stopping, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 500);
         }},
        {"Content-Length: 2147483647",
         [](int client, const std::atomic<bool>&) {
             const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nbody";
             (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
         }},
    };
    for (const HostileServerCase& c : kCases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.sender);
        ASSERT_SERVER_BOUND(server);
        const BoundedOutcome outcome = runBounded([] {
            Ruviv::PHTTPStream stream("hostile.bin", "http://127.0.0.1", true);
            return !stream.isOpen();
        });
        expectRefusedWithinBounds(outcome);
        std::printf("%s: %.3f s, %.1f MiB\n", c.what, outcome.seconds,
                    double(outcome.memoryGrowth) / (1 << 20));
    }
}

// An image read from a server that sends without end stops at what the image can hold: a JPEG
// signature alone is given up after its first bytes, a small frame after the bytes its size can
// take (instead of the largest texture's worth); and a body trickled in faster than the waiting
// budget ends at the stream's time limit however much is still to come.
TEST_F(HTTPStream, ReadsFromEndlessServersEndByTheImageSizeAndTheTimeLimit)
{
    Ruviv::PDatabase* db = database;
    const auto jpegRefused = [db] {
        Ruviv::PHTTPStream stream("endless.jpg", "http://127.0.0.1", true);
        return stream.isOpen() && Ruviv::readJPG(&stream, db) == nullptr;
    };
    const auto endsInTime = [] {
        Ruviv::PHTTPStream stream(nullptr, "http://127.0.0.1", true);
        stream.setResponseTimeLimit(1500);
        if (!stream.open("endless.bin", "http://127.0.0.1", true)) {
            return false;
        }
        char piece[4096];
        size_t total = 0;
        for (size_t got = 1; got > 0; total += got) {
            got = stream.read(piece, sizeof(piece));
        }
        return total > 0 && total < (size_t{64} << 20);
    };
    const struct
    {
        const char* what;
        LoopbackServer::Sender sender;
        std::function<bool()> attempt;
    } kCases[] = {
        {"a JPEG signature, then zeros", endlessBody("\xFF\xD8\xFF", '\0', 65536, 0), jpegRefused},
        {"a 16 x 16 JPEG frame, then scan bytes", endlessBody(kSmallJpegFrame, '\x11', 65536, 0), jpegRefused},
        {"2 KiB every 50 ms", endlessBody("", 'x', 2048, 50), endsInTime},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.sender);
        ASSERT_SERVER_BOUND(server);
        const BoundedOutcome outcome = runBounded(c.attempt);
        expectRefusedWithinBounds(outcome);
        std::printf("%s: %.3f s processor, %.3f s wall, %.1f MiB\n", c.what, outcome.seconds,
                    outcome.wallSeconds, double(outcome.memoryGrowth) / (1 << 20));
    }
}

// Past the last of its header lines (the limit), a header is refused; up to it, it opens.
TEST_F(HTTPStream, TheHeaderLineLimitHolds)
{
    std::string within = "HTTP/1.1 200 OK\r\n";
    for (uint32_t line = 2; line < Ruviv::PHTTPResponseHeaderReader::kMaximumLines; ++line) {
        within += "X: y\r\n";
    }
    LoopbackServer server({within + "\r\n", within + "X: y\r\n\r\n"});
    ASSERT_SERVER_BOUND(server);
    {
        Ruviv::PHTTPStream stream("within.bin", "http://127.0.0.1", true);
        EXPECT_TRUE(stream.isOpen());
    }
    Ruviv::PHTTPStream stream("past.bin", "http://127.0.0.1", true);
    EXPECT_FALSE(stream.isOpen());
}

TEST_F(HTTPStream, SendsTheRequestWithAndWithoutAPath)
{
    LoopbackServer server(
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    ASSERT_SERVER_BOUND(server);
    {
        Ruviv::PHTTPStream withPath("tex.png", "http://127.0.0.1/media", true);
        ASSERT_TRUE(withPath.isOpen());
        EXPECT_EQ(readAll(withPath), "ok");
    }
    {
        Ruviv::PHTTPStream withoutPath("tex.png", "http://127.0.0.1", true);
        ASSERT_TRUE(withoutPath.isOpen());
        EXPECT_EQ(readAll(withoutPath), "ok");
    }
    const std::vector<std::string> requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              "GET /media/tex.png HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Ruviv\r\nHost: 127.0.0.1\r\n"
              "Connection: Keep-alive\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /tex.png HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Ruviv\r\nHost: 127.0.0.1\r\n"
                           "Connection: Keep-alive\r\n\r\n");
}

TEST_F(HTTPStream, AContentLengthOfTenGivesExactlyTenBytes)
{
    // More bytes follow the body on the open connection; the header name is in mixed case.
    LoopbackServer server({"HTTP/1.1 200 OK\r\nCONTENT-Length: 10\r\nServer: test\r\n\r\n0123456789EXTRA"});
    ASSERT_SERVER_BOUND(server);
    Ruviv::PHTTPStream stream("file.bin", "http://127.0.0.1/data", true);
    ASSERT_TRUE(stream.isOpen());
    char body[100];
    EXPECT_EQ(stream.read(body, sizeof(body)), 10u);
    EXPECT_EQ(std::string(body, 10), "0123456789");
    EXPECT_EQ(stream.read(body, sizeof(body)), 0u);
}

TEST_F(HTTPStream, AServerThatSendsNothingEndsTheReadAfterTheWaits)
{
    TestSupport::PrintCapture capture;
    LoopbackServer server({"HTTP/1.1 200 OK\r\n\r\n"});
    ASSERT_SERVER_BOUND(server);
    Ruviv::PHTTPStream stream("quiet.bin", "http://127.0.0.1", true);
    ASSERT_TRUE(stream.isOpen());
    char body[100];
    EXPECT_EQ(stream.read(body, sizeof(body)), 0u);
    EXPECT_EQ(capture.text(), "HTTPStream::getInternal : Can not get data from http stream\n");
}

TEST_F(HTTPStream, OnlySuccessStatusesOpen)
{
    LoopbackServer server({"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
                           "HTTP/1.0 500 Internal Server Error\r\n\r\n", "garbage\r\n\r\n",
                           "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"});
    ASSERT_SERVER_BOUND(server);
    for (const char* name : {"missing.png", "broken.png", "odd.png"}) {
        SCOPED_TRACE(name);
        Ruviv::PHTTPStream stream(name, "http://127.0.0.1", true);
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(stream.getStatus(), Ruviv::PE_RESULT_FILE_NOT_FOUND);
    }
    Ruviv::PHTTPStream empty("empty.png", "http://127.0.0.1", true);
    EXPECT_TRUE(empty.isOpen());
}

TEST_F(HTTPStream, RefusesNamesThatWouldChangeTheRequest)
{
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"});
    ASSERT_SERVER_BOUND(server);
    const struct
    {
        const char* name;
        const char* directory;
    } refused[] = {
        {"a b.png", "http://127.0.0.1"},
        {"a.png HTTP/1.0\r\nX: y", "http://127.0.0.1"},
        {"tab\t.png", "http://127.0.0.1"},
        {"a.png", "http://127.0.0.1/my media"},
        {"a.png", "http://127.0.0.1\r\nX: y"},
        {"a.png", "http:127.0.0.1"},
        {"a.png", "http://"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.name << " in " << r.directory);
        Ruviv::PHTTPStream stream(r.name, r.directory, true);
        EXPECT_FALSE(stream.isOpen());
    }
    Ruviv::PHTTPStream writing("a.png", "http://127.0.0.1", false);
    EXPECT_FALSE(writing.isOpen());
    // None of those reached the server: the first request it sees is this one.
    Ruviv::PHTTPStream accepted("a.png", "http://127.0.0.1", true);
    ASSERT_TRUE(accepted.isOpen());
    EXPECT_EQ(readAll(accepted), "x");
    const std::vector<std::string> requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, 21), "GET /a.png HTTP/1.1\r\n");
}

TEST_F(HTTPStream, TheEngineOpensHttpDirectoriesThroughIt)
{
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    ASSERT_SERVER_BOUND(server);
    std::unique_ptr<Ruviv::PStream> stream(
        Ruviv::PStream::openWithFilters("hello.txt", "http://127.0.0.1/files", true));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->isOpen());
    EXPECT_EQ(stream->getType(), &Ruviv::PHTTPStream::classDescriptor);
    EXPECT_TRUE(stream->skip(1));
    EXPECT_EQ(readAll(*stream), "ello");
}

} // namespace FrameworkTest
