#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace Platform {

// What the I/O thread hands the owner of a context.
struct NetEvent
{
    enum class Kind { Connected, Received, Disconnected };
    Kind kind = Kind::Received;
    // The other host as "address:port".
    std::string peer;
    uint8_t channel = 0;
    std::vector<uint8_t> bytes;
    // Disconnected: true when the link timed out rather than being closed by either side.
    bool timedOut = false;
};

// One UDP host (ENet) of this process on 127.0.0.1, or on PIMLOX_NET_ADDRESS ("a.b.c.d" or
// "a.b.c.d:port"); without a port the system picks one. An I/O thread owns the host: it waits on the
// host's socket and a wake-up pipe (at most 5 ms), sends what the outbox holds and moves what arrives
// to the inbox, both under one mutex, so a caller that does not poll for a while (a long load) never
// lets a peer time out. Peers time out after 2,000-4,500 ms without an answer. PIMLOX_NET_LOSS (0..1)
// drops that share of the datagrams this host receives. PIMLOX_NET_CAPTURE names a folder into which
// the host writes each packet it receives, as it arrived on its channel, one file a packet (at most
// 4,000 files a host): the traffic of a real session, for the fuzz targets' seeds. Several contexts
// may live in one process. Every member function may be called from any thread.
class NetContext
{
public:
    // Channels 0 and 3 for reliable packets, 1 for unsequenced ones, 2 for lobby control.
    static constexpr uint8_t kChannelCount = 4;

    // Binds to bindAddress ("a.b.c.d" or "a.b.c.d:port"); empty takes PIMLOX_NET_ADDRESS, else
    // 127.0.0.1. isOpen is false when the address is not one or the host cannot be made.
    explicit NetContext(const std::string& bindAddress = std::string());
    ~NetContext();
    NetContext(const NetContext&) = delete;
    NetContext& operator=(const NetContext&) = delete;

    bool isOpen() const { return host != nullptr; }
    // This host as "address:port" (empty when not open).
    const std::string& getAddress() const { return address; }

    // Queues bytes for peer ("address:port") on channel: reliable (in order, resent until answered)
    // or unsequenced. A peer not yet linked is connected first; the bytes wait for the link and are
    // dropped with it when it fails. False when the context is not open or peer is no address.
    bool send(const std::string& peer, uint8_t channel, const void* bytes, size_t size, bool reliable);
    // Closes the link to peer after what is queued for it went out; no Disconnected event follows here.
    void disconnect(const std::string& peer);
    // Every event that arrived since the last call, oldest first.
    std::vector<NetEvent> receive();
    // Blocks until an event is waiting or timeoutMs passed; true when one is waiting.
    bool waitForEvent(int timeoutMs);

    // The UDP bytes every context of this process has sent and received since the start, ENet's
    // headers, acknowledgements, resends and pings included (received: before PIMLOX_NET_LOSS drops
    // any). Counted as each I/O thread services its host.
    struct Traffic
    {
        uint64_t sent = 0;
        uint64_t received = 0;
    };
    static Traffic getProcessTraffic();

private:
    struct Outgoing
    {
        std::string peer;
        uint8_t channel = 0;
        std::vector<uint8_t> bytes;
        bool reliable = true;
        bool disconnect = false;
    };
    struct Link
    {
        _ENetPeer* peer = nullptr;
        bool connected = false;
        // ENet's clock when the connection was asked for.
        uint32_t startedAt = 0;
        std::vector<Outgoing> waiting;
    };

    void run();
    void flushOutbox();
    void deliver(const Outgoing& item);
    void serviceHost();
    void watchLinks();
    void post(NetEvent event);
    void wake();
    void countTraffic();
    void capture(uint8_t channel, const uint8_t* bytes, size_t size);

    _ENetHost* host = nullptr;
    std::string address;
    double lossShare = 0;
    uint64_t lossState = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    // Where received packets are written, empty for nowhere; the files written so far.
    std::string captureFolder;
    size_t captured = 0;

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Outgoing> outbox;
    std::vector<NetEvent> inbox;
    bool stopping = false;

    // Owned by the I/O thread.
    std::map<std::string, Link> links;
    std::thread thread;

    // ENet's hook for each received datagram: 1 drops it.
    static int interceptDatagram(_ENetHost* host, _ENetEvent* event);
};

// "a.b.c.d:port" for an IPv4 address in network order and a port; and back (false for anything else).
std::string formatNetAddress(uint32_t host, uint16_t port);
bool parseNetAddress(const std::string& text, uint32_t& host, uint16_t& port);

} // namespace Platform
