#include "framework/PHTTPStream.h"

#include "FrameworkTestSupport.h"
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace FrameworkTest {

namespace {

// Every wait of the server ends after this, so it stops by itself whatever the client does.
constexpr int kServerWaitMilliseconds = 5000;

// A one-thread HTTP server on 127.0.0.1 port 80 (the stream's only port) that answers each
// connection it accepts with the next scripted response, records the request texts, and keeps
// every connection open until the client closes it, so an answer ends only where its bytes end.
class LoopbackServer
{
public:
    explicit LoopbackServer(std::vector<std::string> responses) : responses(std::move(responses))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Ruviv::PHTTPStream::kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 4) != 0) {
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
            (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            // Open until the client closes it (recv gives 0) or the server's wait ends.
            while (waitFor(client) && ::recv(client, piece, sizeof(piece), 0) > 0) {
            }
            ::close(client);
        }
    }

    std::vector<std::string> responses;
    std::vector<std::string> requests;
    std::atomic<bool> stopping{false};
    int listener = -1;
    std::thread thread;
};

class HTTPStream : public FrameworkFixture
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

} // namespace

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
