/*
 * Fetches one file with a plain HTTP GET and serves the response body as a read-only stream.
 * Opening checks the URL parts, builds the request, connects and sends it, then reads the response
 * header before reporting success. Header and body bytes both come through readRaw, which keeps
 * the shared counts: allowance (the bytes it may still hand out), received, waited and late. The
 * clock and the late flag have to be set before the header is read, because readRaw measures its
 * time limit from them.
 */
#include "framework/PHTTPStream.h"

#include "base/PPrint.h"
#include "core/PClassDescriptor.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Ruviv {

PClassDescriptor PHTTPStream::classDescriptor(&PStream::classDescriptor);

namespace {

constexpr size_t kHostSize = 256;
constexpr size_t kRequestSize = 1024;
constexpr size_t kSkipPiece = 256;

// Text that may stand in a request line or header: no space, no control character.
bool isRequestText(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The value of a "content-length:" line (already lower case), -1 when the line is another or its
// value is no number.
int64_t contentLengthOf(const char* line)
{
    static constexpr char kName[] = "content-length:";
    if (std::strncmp(line, kName, sizeof(kName) - 1) != 0) {
        return -1;
    }
    const char* value = line + sizeof(kName) - 1;
    while (*value == ' ' || *value == '\t') {
        ++value;
    }
    // Parsing stops at the first character that cannot belong to the number, so the line end does
    // no harm: "content-length: 512\r\n" gives 512. A value without digits gives -1.
    int64_t length = -1;
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, length);
    return error == std::errc() && stop != value ? length : -1;
}

// The status code of a status line "http/1.x nnn ..." (already lower case); 0 when it has none.
int statusCode(const char* line)
{
    int major = 0;
    int minor = 0;
    int code = 0;
    return std::sscanf(line, "http/%d.%d %d", &major, &minor, &code) == 3 ? code : 0;
}

} // namespace

PHTTPStream::PHTTPStream(const char* fileName, const char* directory, bool read)
    : PStream(fileName, directory, kBufferSize, 0)
{
    if (fileName != nullptr) {
        open(fileName, directory, read);
    }
}

PHTTPStream::~PHTTPStream()
{
    closeSocket();
}

PStream* PHTTPStream::openStream(const char* fileName, const char* directory, bool read)
{
    return new PHTTPStream(fileName, directory, read);
}

void PHTTPStream::closeSocket()
{
    // A socket of -1 means closed, which is what isOpen tests, so the destructor, closeRaw and the
    // failure paths can all come here without closing a descriptor twice.
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
}

bool PHTTPStream::closeRaw()
{
    closeSocket();
    return true;
}

bool PHTTPStream::connectTo(const char* host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &addresses) != 0 || addresses == nullptr) {
        return false;
    }
    sockaddr_in address{};
    std::memcpy(&address, addresses->ai_addr, std::min<size_t>(sizeof(address), addresses->ai_addrlen));
    freeaddrinfo(addresses);
    address.sin_port = htons(kPort);
    // The connect runs non-blocking, so a host that never answers costs kConnectMilliseconds.
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        return false;
    }
    bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // EINPROGRESS is the normal answer of a non-blocking connect. The socket turns writable when
    // the attempt ends, whether it worked or failed, so SO_ERROR has to tell which.
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{socket, POLLOUT, 0};
        int error = 0;
        socklen_t errorSize = sizeof(error);
        connected = ::poll(&wait, 1, kConnectMilliseconds) == 1 &&
                    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0;
    }
    // Blocking mode comes back for sendRequest, whose loop would take a full send buffer on a
    // non-blocking socket for a failure.
    const int flags = ::fcntl(socket, F_GETFL);
    if (!connected || flags < 0 || ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        closeSocket();
        return false;
    }
    return true;
}

// The whole request, however many sends it takes.
bool PHTTPStream::sendRequest(const char* request, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL turns a connection the peer has closed into an error return; without it the
        // send would raise SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(socket, request, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        request += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void PHTTPResponseHeaderReader::finishLine()
{
    line[length] = '\0';
    ++lines;
    if (lines == 1) {
        status = statusCode(line);
    } else if (contentLength <= 0) {
        contentLength = std::max<int64_t>(0, contentLengthOf(line));
    }
    if (length == 0 || line[0] == '\r' || line[0] == '\n') {
        complete = true;
    }
    refused = contentLength > kMaximumContentLength ||
              (!complete && (lines == kMaximumLines || bytes > kMaximumBytes));
    length = 0;
}

bool PHTTPResponseHeaderReader::take(uint8_t byte)
{
    if (complete || refused) {
        return false;
    }
    ++bytes;
    line[length++] = static_cast<char>(std::tolower(byte));
    if (byte == '\n' || length == kLineSize - 1) {
        finishLine();
    }
    return !complete && !refused;
}

void PHTTPResponseHeaderReader::end()
{
    if (!complete && !refused) {
        finishLine();
        complete = !refused;
    }
}

bool PHTTPStream::readResponseHeader()
{
    received = 0;
    waited = 0;
    // The header is taken from the socket one byte at a time, so that no body byte enters the
    // stream's buffer before the body's length is known and the allowance can hold it to it.
    PHTTPResponseHeaderReader header;
    allowance = static_cast<int32_t>(getBufferSize());
    uint8_t byte = 0;
    while (true) {
        if (readRaw(&byte, 1) != 1) {
            header.end();
            break;
        }
        if (!header.take(byte)) {
            break;
        }
        // readRaw takes each byte off the allowance, so it is set again after every header byte;
        // otherwise a header longer than the buffer size would stop there.
        allowance = static_cast<int32_t>(getBufferSize());
    }
    // A header the waiting budget or the time limit cut short is no header.
    if (header.isRefused() || waited >= waitBudget() || late) {
        return false;
    }
    if (header.getContentLength() > 0) {
        // The body bytes still to come (all of them, since the header was read byte by byte).
        const int64_t left = header.getContentLength() + header.getByteCount() - received;
        // With 180 header bytes and a Content-Length of 500, received is 180 as well, and left is
        // 500 + 180 - 180 = 500.
        allowance = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    }
    return header.getStatus() >= 200 && header.getStatus() < 300;
}

bool PHTTPStream::open(const char* fileName, const char* directory, bool read)
{
    if (!read) {
        return false;
    }
    if (isOpen()) {
        return true;
    }
    setStatus(PE_RESULT_FILE_NOT_FOUND);
    if (fileName == nullptr || directory == nullptr || std::strlen(directory) < 7 ||
        std::strncmp(directory + 5, "//", 2) != 0) {
        return false;
    }
    char host[kHostSize];
    std::snprintf(host, sizeof(host), "%s", directory + 7);
    char* slash = std::strchr(host, '/');
    const char* path = nullptr;
    if (slash != nullptr) {
        *slash = '\0';
        path = slash + 1;
    }
    // A space would end the request target early and a line break would start another header line,
    // so such text is turned away before anything is sent.
    if (host[0] == '\0' || !isRequestText(host) || !isRequestText(fileName) ||
        (path != nullptr && !isRequestText(path))) {
        return false;
    }
    char request[kRequestSize];
    const int length =
        path != nullptr
            ? std::snprintf(
                  request, sizeof(request),
                  "GET /%s/%s HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Ruviv\r\nHost: %s\r\nConnection: "
                  "Keep-alive\r\n\r\n",
                  path, fileName, host)
            : std::snprintf(request, sizeof(request),
                            "GET /%s HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Ruviv\r\nHost: %s\r\nConnection: "
                            "Keep-alive\r\n\r\n",
                            fileName, host);
    // snprintf returns the length the full text needs, so a result of 1024 or more means the
    // request was cut. The test stands before connectTo, so no connection is made for such a
    // request.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(request) || !connectTo(host)) {
        return false;
    }
    resetBuffer();
    requestTime = std::chrono::steady_clock::now();
    late = false;
    if (!sendRequest(request, static_cast<size_t>(length)) || !readResponseHeader()) {
        closeSocket();
        resetBuffer();
        return false;
    }
    setStatus(PE_RESULT_NO_ERROR);
    return true;
}

int64_t PHTTPStream::waitBudget() const
{
    // After 32,768 received bytes the budget is 1,000 + 2,000 = 3,000 ms. The product is formed in
    // 64 bits, as received * 1000 would wrap in 32 bits after about 4.3 million bytes.
    return kResponseWaitMilliseconds + int64_t{received} * 1000 / kMinimumBytesPerSecond;
}

size_t PHTTPStream::readRaw(void* buffer, size_t n)
{
    if (!isOpen()) {
        return 0;
    }
    const size_t want = std::min(n, static_cast<size_t>(std::max<int32_t>(allowance, 0)));
    auto* destination = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < want) {
        const int64_t left =
            responseLimit -
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - requestTime)
                .count();
        if (left <= 0 || late) {
            if (!late) {
                Ruviv::printf("HTTPStream::getInternal : The response took longer than %lld ms\n",
                             static_cast<long long>(responseLimit));
            }
            late = true;
            return got;
        }
        int waiting = 0;
        if (::ioctl(socket, FIONREAD, &waiting) != 0) {
            return 0;
        }
        if (waiting > 0) {
            // Asking for no more than FIONREAD reported keeps recv from blocking, so the waiting
            // is done by poll below, where it is counted.
            const ssize_t count =
                ::recv(socket, destination + got, std::min(want - got, static_cast<size_t>(waiting)), 0);
            if (count <= 0) {
                return got;
            }
            got += static_cast<size_t>(count);
            allowance -= static_cast<int32_t>(count);
            received += static_cast<uint32_t>(count);
            continue;
        }
        // A short read serves the buffered stream as well as a full one, so waiting starts only
        // when nothing has come yet; a peer that closed the connection sends nothing more.
        char probe = 0;
        if (got > 0 || allowance == 0 || ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            return got;
        }
        const int64_t budget = waitBudget();
        if (waited >= budget) {
            printMessage("HTTPStream::getInternal : Can not get data from http stream\n");
            return 0;
        }
        // Waits until bytes come (or the peer closes), at most one wait step at a time.
        const auto start = std::chrono::steady_clock::now();
        pollfd ready{socket, POLLIN, 0};
        (void)::poll(&ready, 1, static_cast<int>(std::min({int64_t{kWaitMilliseconds}, budget - waited, left})));
        // At least 1 ms is charged for each wait, or a peer whose bytes arrive within a
        // millisecond of each poll would never use up its budget.
        waited += std::max<int64_t>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count());
    }
    return got;
}

bool PHTTPStream::skipRaw(size_t n)
{
    uint8_t piece[kSkipPiece];
    while (n > 0) {
        // Discarded bytes still have to be received, here into one small buffer: 600 bytes go as
        // 256, 256 and 88.
        const size_t want = std::min(n, kSkipPiece);
        if (readRaw(piece, want) != want) {
            return false;
        }
        n -= want;
    }
    return true;
}

} // namespace Ruviv
