#include "engine.h"

#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "caller_output.h"

namespace echohelper {
namespace {

using platform::echo_wire::Answer;
using platform::echo_wire::AnswerKind;
namespace wire = platform::echo_wire;

constexpr size_t kOutputHighWater = 4 << 20;  // stop reading requests while answers pile up
constexpr int kSendRetries = 20;              // x 5 ms waiting for send buffer space
// Replies to a burst come back while it is still going out; read them every so many sends, so
// that a small receive buffer (an unprivileged helper gets rmem_max) does not overflow.
constexpr int kSendsPerDrain = 16;
// A send that fails this many times more is refused for its own reason, not an earlier
// probe's error.
constexpr int kPendingErrorRetries = 4;

enum : uint64_t { kInput = 1, kOutput = 2, kIcmp = 3 };

int64_t ClockNs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t NowNs() { return ClockNs(CLOCK_MONOTONIC); }

}  // namespace

Engine::Engine(std::vector<IcmpSocket> sockets, int in, int out, uint64_t seed, RequestHook hook)
    : sockets_(std::move(sockets)),
      in_(in),
      out_(out),
      hook_(std::move(hook)),
      rate_(wire::kMaxSendsPerSecond, wire::kMaxBurst, NowNs()),
      table_(seed) {
    // Input and output may be the two ends of one socket; epoll wants separate descriptors.
    if (out_ == in_) out_ = fcntl(in_, F_DUPFD_CLOEXEC, 3);
    // The input stays as the caller gave it: it is read once each time epoll finds it
    // readable, which does not block.
    out_ = NonBlockingOutput(out_, restoreFlags_, ownOutput_);
    packetBuffer_.resize(65536 + 512);
    socketTtl_.assign(sockets_.size(), 0);
    tokens_.reserve(wire::kMaxInFlight);
    // The sockets have an epoll set of their own, so that a drain between sends learns in one
    // call which of them hold anything.
    socketsEpoll_ = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < sockets_.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;  // error-queue entries show as EPOLLERR, which is always reported
        ev.data.u64 = i;
        epoll_ctl(socketsEpoll_, EPOLL_CTL_ADD, sockets_[i].fd, &ev);
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kIcmp;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, socketsEpoll_, &ev);
    UpdateInterest();
}

Engine::~Engine() {
    if (restoreFlags_ >= 0) fcntl(out_, F_SETFL, restoreFlags_);
    if (ownOutput_) close(out_);
    if (epoll_ >= 0) close(epoll_);
    if (socketsEpoll_ >= 0) close(socketsEpoll_);
}

void Engine::UpdateInterest() {
    bool wantInput = inputOpen_ && outBuffer_.size() < kOutputHighWater;
    if (wantInput != inputWatched_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kInput;
        epoll_ctl(epoll_, wantInput ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, in_, &ev);
        inputWatched_ = wantInput;
    }
    // The output is always watched, for EPOLLERR/EPOLLHUP when the parent goes away.
    epoll_event ev{};
    ev.events = outBuffer_.empty() ? 0u : uint32_t{EPOLLOUT};
    ev.data.u64 = kOutput;
    if (epoll_ctl(epoll_, outputWatched_ ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, out_, &ev) == 0) {
        outputWatched_ = true;
    }
}

int Engine::Run() {
    epoll_event events[16];
    while (!outputBroken_) {
        if (!inputOpen_ && tokens_.empty() && outBuffer_.empty()) return 0;
        timespec wait{};
        timespec* waitPtr = nullptr;
        auto next = table_.NextDeadline();
        int64_t now = NowNs();
        if (!waiting_.empty()) {
            int64_t send = rate_.NextNs(now);
            if (!next || send < *next) next = send;
        }
        if (next) {
            int64_t left = *next - now;
            if (left < 0) left = 0;
            wait.tv_sec = left / 1000000000;
            wait.tv_nsec = left % 1000000000;
            waitPtr = &wait;
        }
        int n = Wait(events, 16, waitPtr);
        if (n < 0) {
            if (errno == EINTR) continue;  // deadlines are absolute: nothing is lost
            return 1;
        }
        bool icmpReady = false;
        for (int i = 0; i < n; ++i) {
            switch (events[i].data.u64) {
                case kIcmp:
                    icmpReady = true;
                    break;
                case kInput:
                    ReadInput();
                    break;
                case kOutput:
                    if (events[i].events & (EPOLLERR | EPOLLHUP)) outputBroken_ = true;
                    break;
            }
        }
        // Replies first: one that arrived before its deadline must not lose to the clock.
        if (icmpReady) ReadReadySockets();
        ExpireDue(NowNs());
        SendWaiting();
        Flush();
        UpdateInterest();
    }
    return 0;
}

int Engine::Wait(epoll_event* events, int max, const timespec* wait) {
    if (!noPwait2_) {
        int n = epoll_pwait2(epoll_, events, max, wait, nullptr);
        // Older kernels lack it, and some container profiles refuse it (EPERM).
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n;
        noPwait2_ = true;
    }
    int ms = -1;
    if (wait) {
        // Rounded up: waking a little late is harmless, waking early would spin.
        int64_t ns = int64_t{wait->tv_sec} * 1000000000 + wait->tv_nsec;
        ms = static_cast<int>(std::min<int64_t>((ns + 999999) / 1000000, INT_MAX));
    }
    return epoll_pwait(epoll_, events, max, ms, nullptr);
}

void Engine::ReadInput() {
    char chunk[65536];
    // One read per readiness: the input may block (we leave its flags alone), and epoll reports
    // it again while more is there.
    ssize_t n;
    do {
        n = read(in_, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        inputOpen_ = false;
        // A last line without its newline still gets its answer.
        if (!inBuffer_.empty() && !discarding_) HandleLine(inBuffer_);
        inBuffer_.clear();
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) inputOpen_ = false;
        return;
    }
    std::string_view data(chunk, static_cast<size_t>(n));
    while (!data.empty()) {
        size_t nl = data.find('\n');
        std::string_view piece = data.substr(0, nl);
        if (discarding_) {
            if (nl != std::string_view::npos) discarding_ = false;
        } else {
            inBuffer_.append(piece);
            if (inBuffer_.size() > wire::kMaxLineLength) {
                Emit({AnswerKind::kInvalid, "-", {}, 0, 0, 0, 0, "line too long"});
                inBuffer_.clear();
                discarding_ = nl == std::string_view::npos;
            } else if (nl != std::string_view::npos) {
                HandleLine(inBuffer_);
                inBuffer_.clear();
            }
        }
        data = nl == std::string_view::npos ? std::string_view{} : data.substr(nl + 1);
    }
}

void Engine::HandleLine(std::string_view line) {
    auto parsed = platform::echo_wire::ParseRequest(line);
    if (!parsed.request) {
        Emit({AnswerKind::kInvalid, parsed.token, {}, 0, 0, 0, 0, parsed.error});
        return;
    }
    if (tokens_.count(parsed.request->token)) {
        Emit({AnswerKind::kInvalid, parsed.token, {}, 0, 0, 0, 0, "token already in flight"});
        return;
    }
    if (hook_ && hook_(*parsed.request)) return;
    if (tokens_.size() >= wire::kMaxInFlight) {
        const std::string why =
            "too many probes in flight (at most " + std::to_string(wire::kMaxInFlight) + ")";
        Emit({AnswerKind::kInvalid, parsed.token, {}, 0, 0, 0, 0, why});
        return;
    }
    tokens_.insert(parsed.request->token);
    waiting_.push_back(std::move(*parsed.request));
    SendWaiting();
}

void Engine::SendWaiting() {
    while (!waiting_.empty() && rate_.Take(NowNs())) {
        wire::EchoRequest request = std::move(waiting_.front());
        waiting_.pop_front();
        StartProbe(std::move(request));
        if (++sendsSinceDrain_ >= kSendsPerDrain) DrainReplies();
    }
}

void Engine::DrainReplies() {
    sendsSinceDrain_ = 0;
    ReadReadySockets();
}

void Engine::ReadReadySockets() {
    epoll_event ready[kMaxIcmpSockets];
    int n = epoll_wait(socketsEpoll_, ready, static_cast<int>(kMaxIcmpSockets), 0);
    for (int i = 0; i < n; ++i) {
        const IcmpSocket& socket = sockets_[ready[i].data.u64];
        // A pending socket error also shows as EPOLLERR; reading reports and clears it.
        ReadSocket(socket);
        if ((ready[i].events & EPOLLERR) && socket.kind == SocketKind::kDatagram) {
            ReadErrorQueue(socket);
        }
    }
}

void Engine::StartProbe(wire::EchoRequest request) {
    // The time-out counts from this probe's own send, however long it waited for its turn.
    auto fail = [&](const std::string& why, AnswerKind kind = AnswerKind::kFailed) {
        tokens_.erase(request.token);
        Emit({kind, request.token, {}, 0, 0, 0, 0, why});
    };
    auto seq = table_.Claim(request.address.NetworkOrder(), NowNs());
    if (!seq) {
        // Our own limit, not the network's: the client must not count it as the host's loss.
        fail("too many probes to this address (a sequence number is reused after " +
                 std::to_string(ProbeTable::kReuseAfterNs / 1000000000) + " s at the earliest)",
             AnswerKind::kInvalid);
        return;
    }
    size_t index = nextSocket_;
    const IcmpSocket& socket = sockets_[index];
    nextSocket_ = (nextSocket_ + 1) % sockets_.size();
    auto packet = BuildEchoRequest(socket.id, *seq, request.payload);
    int64_t sentNs = 0;
    int error = 0;
    if (!UseTtl(index, request.ttl, error) ||
        !SendPacket(socket, packet, request.address.NetworkOrder(), sentNs, error)) {
        fail(std::strerror(error));
        return;
    }
    ProbeTable::Probe probe;
    probe.token = std::move(request.token);
    probe.address = request.address.NetworkOrder();
    probe.id = socket.id;
    probe.seq = *seq;
    probe.payload = std::move(request.payload);
    probe.sentNs = sentNs;
    probe.deadlineNs = sentNs + int64_t{request.timeoutMs} * 1000000;
    table_.Add(std::move(probe));
}

// The TTL is the socket's (IP_TTL), set only when it differs from the last send's: a route
// trace's probes change it, the window's ordinary probes leave it at the default (-1). The
// system-call filter allows setsockopt on the ICMP sockets for IP_TTL alone.
bool Engine::UseTtl(size_t socket, uint8_t ttl, int& error) {
    if (socketTtl_[socket] == ttl) return true;
    int value = ttl == 0 ? -1 : int{ttl};
    if (setsockopt(sockets_[socket].fd, IPPROTO_IP, IP_TTL, &value, sizeof value) != 0) {
        error = errno;
        return false;
    }
    socketTtl_[socket] = ttl;
    return true;
}

bool Engine::SendPacket(const IcmpSocket& socket, const std::vector<uint8_t>& packet,
                        uint32_t target, int64_t& sentNs, int& error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    int pendingErrors = 0;
    for (int attempt = 0;; ++attempt) {
        sentNs = NowNs();
        ssize_t n = sendto(socket.fd, packet.data(), packet.size(), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n >= 0) return true;
        error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS) {
            // The kernel reports a router's error for an earlier probe on the socket's next
            // send, and clears it by doing so; that error is the earlier probe's (its details
            // wait in the error queue), so this send is tried again. During a route trace most
            // answers are such errors, and another may arrive before the retry: the error
            // queue is read first (which clears the pending error too), a few times at most.
            if (++pendingErrors > kPendingErrorRetries) return false;
            if (socket.kind == SocketKind::kDatagram) ReadErrorQueue(socket);
            continue;
        }
        if (attempt >= kSendRetries) return false;
        // Replies keep coming while we wait for room to send: read them meanwhile.
        pollfd pfd{socket.fd, POLLOUT | POLLIN, 0};
        poll(&pfd, 1, 5);
        if (pfd.revents & POLLIN) DrainReplies();
    }
}

namespace {

// One datagram with the ancillary data we ask for: the sender (or, from the error queue, the
// original destination), the TTL of the packet, and the extended error if any.
struct Received {
    ssize_t size = -1;
    int64_t atNs = 0;    // monotonic, when we took the packet off the socket
    int64_t lagNs = -1;  // how long it had waited there, by the kernel's stamp; -1 unknown
    sockaddr_in address{};
    uint8_t ttl = 0;
    const sock_extended_err* error = nullptr;
    alignas(cmsghdr) char control[512];
};

bool Receive(int fd, int flags, std::vector<uint8_t>& buffer, Received& r) {
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &r.address;
    msg.msg_namelen = sizeof r.address;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = r.control;
    msg.msg_controllen = sizeof r.control;
    r.size = recvmsg(fd, &msg, flags | MSG_DONTWAIT);
    // Right after the receive, before any parsing. The real-time clock is read first: if the
    // helper is preempted between the two reads, the lag below comes out short and the round
    // trip long, never shorter than it was.
    int64_t realNs = ClockNs(CLOCK_REALTIME);
    r.atNs = NowNs();
    if (r.size < 0 || (msg.msg_flags & MSG_TRUNC)) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            // The kernel stamps arrival on the real-time clock; only the short span until we
            // read it is taken from that clock, so the round trip stays monotonic.
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            int64_t lag = realNs - (int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec);
            if (lag >= 0) r.lagNs = lag;
            continue;
        }
        if (c->cmsg_level != IPPROTO_IP) continue;
        if (c->cmsg_type == IP_TTL) {
            int value;
            std::memcpy(&value, CMSG_DATA(c), sizeof value);
            r.ttl = static_cast<uint8_t>(value);
        } else if (c->cmsg_type == IP_RECVERR) {
            r.error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
    }
    return true;
}

}  // namespace

void Engine::ReadSocket(const IcmpSocket& socket) {
    // Bounded, so that a flood of foreign packets cannot starve input and deadlines.
    for (int i = 0; i < 4096; ++i) {
        Received r;
        if (!Receive(socket.fd, 0, packetBuffer_, r)) {
            if (r.size >= 0 || errno == EINTR) continue;  // truncated, or interrupted
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            continue;  // a pending socket error (also queued in detail) is reported once
        }
        std::span<const uint8_t> bytes(packetBuffer_.data(), static_cast<size_t>(r.size));
        auto event = socket.kind == SocketKind::kRaw
                         ? ParseRawPacket(bytes)
                         : ParseDatagramReply(bytes, r.address.sin_addr.s_addr, r.ttl);
        if (event) Offer(*event, r.atNs, r.lagNs);
    }
}

void Engine::ReadErrorQueue(const IcmpSocket& socket) {
    for (int i = 0; i < 4096; ++i) {
        Received r;
        if (!Receive(socket.fd, MSG_ERRQUEUE, packetBuffer_, r)) {
            if (r.size < 0 && errno != EINTR) return;
            continue;
        }
        if (!r.error || r.error->ee_origin != SO_EE_ORIGIN_ICMP) continue;
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(r.error));
        if (offender->sin_family != AF_INET) continue;
        std::span<const uint8_t> quoted(packetBuffer_.data(), static_cast<size_t>(r.size));
        if (auto event = ParseDatagramError(quoted, r.address.sin_addr.s_addr, r.error->ee_type,
                                            r.error->ee_code, offender->sin_addr.s_addr, r.ttl)) {
            Offer(*event, r.atNs, r.lagNs);
        }
    }
}

void Engine::Offer(const IcmpEvent& event, int64_t nowNs, int64_t lagNs) {
    const ProbeTable::Probe* found = table_.Find(event.target, event.seq);
    if (!found) return;
    if (!Answers(event, {found->id, event.seq, found->address, found->payload})) return;
    ProbeTable::Probe probe = *table_.Take(event.target, event.seq);
    Answer answer;
    answer.kind =
        event.kind == IcmpEvent::Kind::kEchoReply ? AnswerKind::kReply : AnswerKind::kError;
    answer.token = probe.token;
    answer.address = platform::Ipv4Address::FromNetworkOrder(event.from);
    answer.type = event.kind == IcmpEvent::Kind::kError ? event.type : 0;
    answer.code = event.kind == IcmpEvent::Kind::kError ? event.code : 0;
    // The time the reply waited for us to be scheduled is not part of the round trip. A lag
    // longer than the whole span means the real-time clock was set meanwhile: ignore it.
    int64_t rtt = nowNs - probe.sentNs;
    if (lagNs >= 0 && lagNs <= rtt) rtt -= lagNs;
    answer.rttMs = rtt > 0 ? static_cast<uint32_t>(rtt / 1000000) : 0;  // whole ms, truncated
    answer.ttl = event.ttl;
    Emit(answer);
    tokens_.erase(probe.token);
}

void Engine::ExpireDue(int64_t nowNs) {
    while (auto probe = table_.TakeExpired(nowNs)) {
        Emit({AnswerKind::kNoReply, probe->token, {}, 0, 0, 0, 0, {}});
        tokens_.erase(probe->token);
    }
}

void Engine::Emit(const Answer& answer) {
    outBuffer_ += wire::FormatAnswer(answer);
    outBuffer_ += '\n';
}

void Engine::Flush() {
    size_t done = 0;
    while (done < outBuffer_.size()) {
        ssize_t n = write(out_, outBuffer_.data() + done, outBuffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) outputBroken_ = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    outBuffer_.erase(0, done);
}

}  // namespace echohelper
