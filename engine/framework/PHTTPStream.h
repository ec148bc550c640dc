#pragma once

#include "core/PStream.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Reads an HTTP response header one byte at a time, as it comes from the socket, within the
// stream's limits (below). Letters are taken in lower case; a line is cut after 1,023 characters.
class PHTTPResponseHeaderReader
{
public:
    static constexpr size_t kLineSize = 1024;
    static constexpr uint32_t kMaximumLines = 100;
    static constexpr uint32_t kMaximumBytes = 16384;
    static constexpr int64_t kMaximumContentLength = int64_t{1} << 30;

    // Takes the next byte; false once the header is complete (after the line that begins with a
    // carriage return or line feed) or refused.
    bool take(uint8_t byte);
    // The stream ended: the line in hand is the last.
    void end();
    bool isComplete() const { return complete; }
    // Refused: past kMaximumLines lines or kMaximumBytes bytes, or a Content-Length above
    // kMaximumContentLength.
    bool isRefused() const { return refused; }
    // The status code of the first line (0 when it has none) and the first Content-Length (0 when
    // none was given), once complete.
    int getStatus() const { return status; }
    int64_t getContentLength() const { return contentLength; }
    // The bytes taken, header lines and the blank line included.
    uint32_t getByteCount() const { return bytes; }

private:
    void finishLine();

    char line[kLineSize] = {};
    size_t length = 0;
    uint32_t lines = 0;
    uint32_t bytes = 0;
    int status = 0;
    int64_t contentLength = 0;
    bool complete = false;
    bool refused = false;
};

// A read-only stream of one file from a web server: a directory URL "http://host/path" and a file
// name make one plain HTTP/1.1 GET request on port 80, whose response body the stream then serves.
// Only responses with a 2xx status and a header the header reader does not refuse open. The body
// ends after its Content-Length, or without one after at most kBufferSize bytes. The whole response
// shares one budget of waiting: kResponseWaitMilliseconds, plus a second for every
// kMinimumBytesPerSecond bytes received; a server that goes quiet or trickles its bytes past it
// ends the response. However fast bytes come, the response ends once the time limit (by default
// kResponseMilliseconds) has passed since the request was sent, so no server holds a read for
// longer. Blocking; one thread at a time; each stream owns its socket.
class PHTTPStream final : public PStream
{
public:
    static PClassDescriptor classDescriptor;

    static constexpr uint32_t kBufferSize = 2048;
    static constexpr uint32_t kWaitMilliseconds = 100;
    static constexpr int kMaximumWaits = 10;
    static constexpr uint16_t kPort = 80;
    static constexpr int kConnectMilliseconds = 5000;
    static constexpr int kResponseWaitMilliseconds = kWaitMilliseconds * kMaximumWaits;
    static constexpr uint32_t kMinimumBytesPerSecond = 16384;
    static constexpr int64_t kResponseMilliseconds = 60000;

    // Opens at once when a file name is given (the caller tests isOpen).
    PHTTPStream(const char* fileName, const char* directory, bool read);
    // Closes the socket.
    ~PHTTPStream() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Up to n body bytes; 0 at the end of the body, when not open, or once the response's budget of
    // waiting ran out with nothing received (which prints "HTTPStream::getInternal : Can not get
    // data from http stream").
    size_t readRaw(void* buffer, size_t n) override;
    // Reads and discards n bytes in pieces of at most 256; false when a piece comes short.
    bool skipRaw(size_t n) override;
    bool writeRaw(const void*, size_t) override { return false; }
    bool closeRaw() override;
    bool isOpen() const override { return socket >= 0; }
    // Sends the request and reads the response header: false when not reading, for a directory
    // that is not "scheme://host[/path]", a host, path or file name holding a space or a control
    // character, a host that cannot be resolved or reached within kConnectMilliseconds, a status
    // other than 2xx, a header the header reader refuses or that the waiting budget cuts short.
    // True at once when already open.
    bool open(const char* fileName, const char* directory, bool read) override;

    // The time limit of the responses to requests sent after this call: milliseconds from the
    // request, at least 1.
    void setResponseTimeLimit(int64_t milliseconds) { responseLimit = std::max<int64_t>(1, milliseconds); }

    // The opener of the "http" prefix.
    static PStream* openStream(const char* fileName, const char* directory, bool read);

private:
    [[nodiscard]] bool connectTo(const char* host);
    [[nodiscard]] bool sendRequest(const char* request, size_t length);
    [[nodiscard]] bool readResponseHeader();
    void closeSocket();
    // The milliseconds of waiting the response may take so far.
    int64_t waitBudget() const;

    int32_t allowance = -1;
    uint32_t received = 0;
    // Milliseconds spent waiting for the response so far.
    int64_t waited = 0;
    // When the request was sent, and the milliseconds its response may take from then.
    std::chrono::steady_clock::time_point requestTime;
    int64_t responseLimit = kResponseMilliseconds;
    // Whether the response's time limit has passed.
    bool late = false;
    int socket = -1;
};

} // namespace Ruviv
