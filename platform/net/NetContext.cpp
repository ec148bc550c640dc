#include "net/NetContext.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr size_t kPeerLimit = 32;
// A peer from which nothing at all arrived for this long (its packets, acknowledgements or ENet's
// pings every half second) is gone: a killed process is noticed within 5 s, with the time the
// owner takes to poll (a frame, a slow one on a busy machine) inside that.
constexpr enet_uint32 kSilentLinkMs = 4500;
// ENet's own limit on a reliable packet that is resent without being acknowledged: on a link that
// loses three datagrams in ten a packet can go unacknowledged for seconds while the rest of the
// traffic flows, so only a packet no resend got through for this long ends the link. A dead link
// is ended earlier, by its silence.
constexpr enet_uint32 kTimeoutLimit = 32;
constexpr enet_uint32 kPingIntervalMs = ENET_PEER_PING_INTERVAL;
constexpr enet_uint32 kLongestResendWaitMs = 1000;
constexpr enet_uint32 kUnacknowledgedMs = 30000;
constexpr int kWaitMs = 5;
// The longest packet a peer may send: Steam's reliable limit of 1 MB and room for headers, so a
// hostile peer cannot make this host assemble ENet's default of 32 MB.
constexpr size_t kMaximumPacketSize = 1048576 + 64;
// The data of a disconnection that a host asked for.
constexpr enet_uint32 kClosedOnPurpose = 1;
// The most packets one host writes under PIMLOX_NET_CAPTURE, so a long session or a flood never fills
// the disk.
constexpr size_t kCaptureLimit = 4000;

std::atomic<uint64_t> processSentBytes{0};
std::atomic<uint64_t> processReceivedBytes{0};

void initializeENet()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) {
            std::atexit(enet_deinitialize);
        }
    });
}

void limitResendWaits(ENetPeer* peer)
{
    for (ENetListIterator node = enet_list_begin(&peer->sentReliableCommands);
         node != enet_list_end(&peer->sentReliableCommands); node = enet_list_next(node)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(node);
        command->roundTripTimeout = std::min(command->roundTripTimeout, kLongestResendWaitMs);
        // ENet looks at a peer's resends only once its next time-out falls due, which it set from the
        // wait the command was sent with: that time moves up too, or a capped wait still ran its
        // doubled length.
        const enet_uint32 due = command->sentTime + command->roundTripTimeout;
        // ENet's clock wraps: the difference tells which comes first.
        const enet_uint32 ahead = peer->nextTimeout - due;
        if (ahead != 0 && ahead < 0x80000000u) {
            peer->nextTimeout = due;
        }
    }
}

double lossFromEnvironment()
{
    const char* text = std::getenv("PIMLOX_NET_LOSS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    double share = std::strtod(text, &end);
    if (*end != '\0' || !(share >= 0)) {
        return 0;
    }
    return share > 1 ? 1 : share;
}

// The seed of the dropped datagrams' draws from PIMLOX_NET_LOSS_SEED (a whole number above 0), so a run
// under loss can be repeated; 0 when it is not set or not such a number.
uint64_t lossSeedFromEnvironment()
{
    const char* text = std::getenv("PIMLOX_NET_LOSS_SEED");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(text, &end, 10);
    return *end == '\0' && text[0] != '-' ? uint64_t(seed) : 0;
}

// The context whose host the calling I/O thread services.
thread_local NetContext* servicedContext = nullptr;

std::string peerName(const ENetPeer* peer)
{
    return formatNetAddress(peer->address.host, peer->address.port);
}

} // namespace

std::string formatNetAddress(uint32_t host, uint16_t port)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = host;
    inet_ntop(AF_INET, &value, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(port);
}

bool parseNetAddress(const std::string& text, uint32_t& host, uint16_t& port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon > 6) {
        return false;
    }
    in_addr value{};
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &value) != 1) {
        return false;
    }
    unsigned number = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        number = number * 10 + unsigned(text[i] - '0');
    }
    if (number == 0 || number > 65535) {
        return false;
    }
    host = value.s_addr;
    port = uint16_t(number);
    return true;
}

// Drops the configured share of received datagrams before ENet sees them (a 64-bit xorshift, so each
// context draws its own sequence).
int NetContext::interceptDatagram(ENetHost*, ENetEvent*)
{
    NetContext* context = servicedContext;
    if (context == nullptr || context->lossShare <= 0) {
        return 0;
    }
    uint64_t& x = context->lossState;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double draw = double(x >> 11) / double(uint64_t(1) << 53);
    return draw < context->lossShare ? 1 : 0;
}

NetContext::NetContext(const std::string& bindAddress)
{
    initializeENet();
    std::string wanted = bindAddress;
    if (wanted.empty()) {
        const char* fromEnvironment = std::getenv("PIMLOX_NET_ADDRESS");
        wanted = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "127.0.0.1";
    }
    uint32_t hostNumber = 0;
    uint16_t portNumber = 0;
    if (!parseNetAddress(wanted, hostNumber, portNumber)) {
        in_addr value{};
        if (inet_pton(AF_INET, wanted.c_str(), &value) != 1) {
            return;
        }
        hostNumber = value.s_addr;
    }
    ENetAddress bind{};
    bind.host = hostNumber;
    bind.port = portNumber;
    host = enet_host_create(&bind, kPeerLimit, kChannelCount, 0, 0);
    if (host == nullptr) {
        return;
    }
    host->maximumPacketSize = kMaximumPacketSize;
    host->maximumWaitingData = 4 * kMaximumPacketSize;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        enet_host_destroy(host);
        host = nullptr;
        return;
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    address = formatNetAddress(host->address.host, host->address.port);
    lossShare = lossFromEnvironment();
    lossState = lossSeedFromEnvironment();
    if (lossState == 0) {
        lossState = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
        lossState ^= uint64_t(host->address.port) << 32;
    }
    host->intercept = interceptDatagram;
    if (const char* folder = std::getenv("PIMLOX_NET_CAPTURE"); folder != nullptr && *folder != '\0') {
        captureFolder = folder;
    }
    thread = std::thread([this] { run(); });
}

NetContext::~NetContext()
{
    if (host == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake();
    thread.join();
    for (auto& entry : links) {
        enet_peer_disconnect_now(entry.second.peer, kClosedOnPurpose);
    }
    enet_host_flush(host);
    enet_host_destroy(host);
    close(wakeRead);
    close(wakeWrite);
}

bool NetContext::send(const std::string& peer, uint8_t channel, const void* bytes, size_t size, bool reliable)
{
    uint32_t hostNumber = 0;
    uint16_t portNumber = 0;
    if (host == nullptr || channel >= kChannelCount || !parseNetAddress(peer, hostNumber, portNumber)) {
        return false;
    }
    Outgoing item;
    item.peer = peer;
    item.channel = channel;
    item.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    item.reliable = reliable;
    {
        std::lock_guard<std::mutex> lock(mutex);
        outbox.push_back(std::move(item));
    }
    wake();
    return true;
}

void NetContext::disconnect(const std::string& peer)
{
    if (host == nullptr) {
        return;
    }
    Outgoing item;
    item.peer = peer;
    item.disconnect = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        outbox.push_back(std::move(item));
    }
    wake();
}

std::vector<NetEvent> NetContext::receive()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<NetEvent> events;
    events.swap(inbox);
    return events;
}

bool NetContext::waitForEvent(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !inbox.empty(); });
}

void NetContext::wake()
{
    const char byte = 1;
    // A full pipe already wakes the thread.
    if (write(wakeWrite, &byte, 1) < 0 && errno != EAGAIN) {
        return;
    }
}

void NetContext::post(NetEvent event)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        inbox.push_back(std::move(event));
    }
    arrived.notify_all();
}

void NetContext::run()
{
    servicedContext = this;
    for (;;) {
        pollfd waits[2] = {{host->socket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        poll(waits, 2, kWaitMs);
        char drained[64];
        while (read(wakeRead, drained, sizeof(drained)) > 0) {
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return;
            }
        }
        flushOutbox();
        serviceHost();
        countTraffic();
    }
}

// ENet adds to the host's totals as it sends and receives; they are moved to the process's counters
// and started again, so they never wrap.
void NetContext::countTraffic()
{
    processSentBytes.fetch_add(host->totalSentData, std::memory_order_relaxed);
    processReceivedBytes.fetch_add(host->totalReceivedData, std::memory_order_relaxed);
    host->totalSentData = 0;
    host->totalReceivedData = 0;
}

// Named by this host's port, the packet's number and its channel, so the two hosts of a session can
// share one folder: "<port>-<number>-ch<channel>.bin".
void NetContext::capture(uint8_t channel, const uint8_t* bytes, size_t size)
{
    if (captureFolder.empty() || captured >= kCaptureLimit) {
        return;
    }
    const std::string path = captureFolder + "/" + std::to_string(host->address.port) + "-" +
                             std::to_string(captured++) + "-ch" + std::to_string(channel) + ".bin";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(bytes, 1, size, file);
        }
        std::fclose(file);
    }
}

NetContext::Traffic NetContext::getProcessTraffic()
{
    Traffic traffic;
    traffic.sent = processSentBytes.load(std::memory_order_relaxed);
    traffic.received = processReceivedBytes.load(std::memory_order_relaxed);
    return traffic;
}

void NetContext::flushOutbox()
{
    std::deque<Outgoing> due;
    {
        std::lock_guard<std::mutex> lock(mutex);
        due.swap(outbox);
    }
    for (const Outgoing& item : due) {
        deliver(item);
    }
    enet_host_flush(host);
}

void NetContext::deliver(const Outgoing& item)
{
    auto found = links.find(item.peer);
    if (item.disconnect) {
        if (found != links.end()) {
            enet_peer_disconnect_later(found->second.peer, kClosedOnPurpose);
            links.erase(found);
        }
        return;
    }
    if (found == links.end()) {
        uint32_t hostNumber = 0;
        uint16_t portNumber = 0;
        parseNetAddress(item.peer, hostNumber, portNumber);
        ENetAddress target{};
        target.host = hostNumber;
        target.port = portNumber;
        ENetPeer* peer = enet_host_connect(host, &target, kChannelCount, 0);
        if (peer == nullptr) {
            return;
        }
        enet_peer_timeout(peer, kTimeoutLimit, kUnacknowledgedMs, kUnacknowledgedMs);
        found = links.emplace(item.peer, Link{peer, false, enet_time_get(), {}}).first;
    }
    Link& link = found->second;
    if (!link.connected) {
        link.waiting.push_back(item);
        return;
    }
    ENetPacket* packet = enet_packet_create(item.bytes.data(), item.bytes.size(),
                                            item.reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet != nullptr && enet_peer_send(link.peer, item.channel, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void NetContext::serviceHost()
{
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
        NetEvent out;
        out.peer = peerName(event.peer);
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            enet_peer_timeout(event.peer, kTimeoutLimit, kUnacknowledgedMs, kUnacknowledgedMs);
            Link& link = links[out.peer];
            if (link.peer != nullptr && link.peer != event.peer && link.connected) {
                // Both hosts connected to each other at once: the older link carries the traffic and
                // the newer one only delivers what arrives on it.
                break;
            }
            link.peer = event.peer;
            link.connected = true;
            link.startedAt = enet_time_get();
            std::vector<Outgoing> waiting;
            waiting.swap(link.waiting);
            for (const Outgoing& item : waiting) {
                deliver(item);
            }
            out.kind = NetEvent::Kind::Connected;
            post(std::move(out));
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            out.kind = NetEvent::Kind::Received;
            out.channel = event.channelID;
            out.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            capture(out.channel, out.bytes.data(), out.bytes.size());
            post(std::move(out));
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            auto found = links.find(out.peer);
            if (found == links.end() || found->second.peer != event.peer) {
                break;
            }
            links.erase(found);
            out.kind = NetEvent::Kind::Disconnected;
            // ENet reports a time-out and a closed link alike; a host closing on purpose says so.
            out.timedOut = event.data != kClosedOnPurpose;
            post(std::move(out));
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
        }
    }
    enet_host_flush(host);
    watchLinks();
}

// ENet notices a lost peer only when a resend falls due, which can be seconds after its limit; a
// link silent for the longest time-out (or not connected within it) ends here instead. ENet pings
// an idle peer only while none of its reliable packets waits for a resend, so a link whose resends
// are pending is pinged here, and a live peer never falls silent. ENet also doubles the wait before
// each resend without end; on a link that loses a third of its datagrams that left packets waiting
// tens of seconds, so the wait is held at most a second.
void NetContext::watchLinks()
{
    const enet_uint32 now = enet_time_get();
    // A peer that connected to this host is no link until its hand-shake is done, yet its
    // acknowledgement of the connection is resent like any reliable command: without the cap a
    // lossy link took 1, 3 then 7 s to meet.
    for (size_t i = 0; i < host->peerCount; ++i) {
        if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) {
            limitResendWaits(&host->peers[i]);
        }
    }
    for (auto entry = links.begin(); entry != links.end();) {
        const Link& link = entry->second;
        enet_uint32 since = link.connected ? link.peer->lastReceiveTime : link.startedAt;
        // ENet's clock wraps; a time a little after now (taken earlier in this pass) counts as now.
        enet_uint32 silent = now - since;
        if (silent < kSilentLinkMs || silent >= 0x80000000u) {
            limitResendWaits(link.peer);
            enet_uint32 quiet = now - link.peer->lastSendTime;
            if (link.connected && quiet >= kPingIntervalMs && quiet < 0x80000000u) {
                enet_peer_ping(link.peer);
            }
            ++entry;
            continue;
        }
        enet_peer_reset(link.peer);
        NetEvent out;
        out.kind = NetEvent::Kind::Disconnected;
        out.peer = entry->first;
        out.timedOut = true;
        post(std::move(out));
        entry = links.erase(entry);
    }
}

} // namespace Platform
