#include "icmp_socket.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <linux/securebits.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace echohelper {
namespace {

constexpr int kReceiveBuffer = 8 << 20;  // room for a burst of thousands of replies
constexpr uid_t kNobody = 65534;

struct CapSets {
    uint64_t effective = 0;
    uint64_t permitted = 0;
    uint64_t inheritable = 0;
};

bool GetCaps(CapSets& caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    caps.effective = data[0].effective | uint64_t{data[1].effective} << 32;
    caps.permitted = data[0].permitted | uint64_t{data[1].permitted} << 32;
    caps.inheritable = data[0].inheritable | uint64_t{data[1].inheritable} << 32;
    return true;
}

bool SetCaps(const CapSets& caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].effective = static_cast<uint32_t>(caps.effective);
    data[1].effective = static_cast<uint32_t>(caps.effective >> 32);
    data[0].permitted = static_cast<uint32_t>(caps.permitted);
    data[1].permitted = static_cast<uint32_t>(caps.permitted >> 32);
    data[0].inheritable = static_cast<uint32_t>(caps.inheritable);
    data[1].inheritable = static_cast<uint32_t>(caps.inheritable >> 32);
    return syscall(SYS_capset, &header, data) == 0;
}

constexpr uint64_t Bit(int cap) { return uint64_t{1} << cap; }

// A helper started with "cap_net_raw+p" holds the capability as permitted but not effective.
void RaiseNetRaw() {
    CapSets caps;
    if (GetCaps(caps) && (caps.permitted & Bit(CAP_NET_RAW)) &&
        !(caps.effective & Bit(CAP_NET_RAW))) {
        caps.effective |= Bit(CAP_NET_RAW);
        SetCaps(caps);
    }
}

std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    for (char& c : line) {
        if (c == '\t') c = ' ';
    }
    return line;
}

// Arrival stamps let the round trip leave out the time a reply waits for the helper to run.
// Without them the helper's own reading time is used, which is still correct, only coarser.
void AskForArrivalStamps(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

int SetReceiveBuffer(int fd) {
    int size = kReceiveBuffer;
    // Forcing past net.core.rmem_max needs CAP_NET_ADMIN; otherwise take what is allowed.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    int granted = 0;
    socklen_t len = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len);
    return granted;
}

bool SetupDatagram(IcmpSocket& s) {
    int on = 1;
    if (setsockopt(s.fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        setsockopt(s.fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
        return false;
    }
    // Binding to port 0 makes the kernel pick our identifier now, so it is known up front.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return false;
    socklen_t len = sizeof any;
    if (getsockname(s.fd, reinterpret_cast<sockaddr*>(&any), &len) != 0) return false;
    s.id = ntohs(any.sin_port);
    s.receiveBuffer = SetReceiveBuffer(s.fd);
    AskForArrivalStamps(s.fd);
    return true;
}

// A random identifier that no socket of `taken` has: every raw socket sees every packet, and
// only the identifier tells whose probe a reply answers.
uint16_t FreshRawId(const std::vector<IcmpSocket>& taken) {
    uint16_t id = 0;
    if (getrandom(&id, sizeof id, 0) != sizeof id) id = static_cast<uint16_t>(getpid());
    auto inUse = [&](uint16_t candidate) {
        for (const auto& other : taken) {
            if (other.id == candidate) return true;
        }
        return false;
    };
    while (inUse(id)) ++id;
    return id;
}

bool SetupRaw(IcmpSocket& s, const std::vector<IcmpSocket>& taken) {
    uint16_t id = FreshRawId(taken);
    s.id = id;
    // Only echo replies and the errors we report are of interest; a raw ICMP socket would
    // otherwise get every ICMP packet the machine receives.
    icmp_filter filter{};
    filter.data = static_cast<uint32_t>(~(Bit(ICMP_ECHOREPLY) | Bit(ICMP_DEST_UNREACH) |
                                          Bit(ICMP_TIME_EXCEEDED) | Bit(ICMP_PARAMETERPROB)));
    if (setsockopt(s.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return false;
    // Echo replies and errors must also be about our probes: other programs' pings and the
    // machine's other ICMP errors stay in the kernel.
    std::vector<sock_filter> code = EchoFilter(id);
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (setsockopt(s.fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        return false;
    }
    s.receiveBuffer = SetReceiveBuffer(s.fd);
    AskForArrivalStamps(s.fd);
    return true;
}

bool IsPermission(int err) { return err == EACCES || err == EPERM; }

// socket(2) and the ICMP socket pages: the family, protocol or type is not there at all.
bool IsUnsupported(int err) {
    return err == EAFNOSUPPORT || err == EPFNOSUPPORT || err == EPROTONOSUPPORT ||
           err == ESOCKTNOSUPPORT;
}

int NewSocket(SocketKind kind) {
    int type = kind == SocketKind::kDatagram ? SOCK_DGRAM : SOCK_RAW;
    return socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

}  // namespace

std::vector<sock_filter> EchoFilter(uint16_t id) {
    // Offsets are from the start of the IP header. X holds the outer header's length; for an
    // error, the quoted IP header starts 8 bytes into the ICMP message, and X becomes the sum
    // of both headers' lengths so that the quoted ICMP header can be read. A load beyond the
    // packet's end drops it.
    constexpr uint32_t kQuote = 8;
    return {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                     // 0: X = outer IP header length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                      // 1: A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),  // 2
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                      // 3: A = identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 15, 16),            // 4: -> 20 pass / 21 drop
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 3, 0),   // 5 -> 9
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 2, 0),  // 6 -> 9
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_PARAMETERPROB, 1, 0),  // 7 -> 9
        BPF_STMT(BPF_RET | BPF_K, 0),                                   // 8: drop
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuote + 9),                 // 9: quoted protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 10),       // 10 -> 21 drop
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuote),                     // 11: quoted version, IHL
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),                      // 12
        BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),                         // 13: quoted IHL in bytes
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),                         // 14: + outer length
        BPF_STMT(BPF_MISC | BPF_TAX, 0),                                // 15: X = both
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuote),                     // 16: quoted ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHO, 0, 3),           // 17 -> 21 drop
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, kQuote + 4),                 // 18: quoted identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),                  // 19: -> 20 pass / 21
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),                         // 20: pass
        BPF_STMT(BPF_RET | BPF_K, 0),                                   // 21: drop
    };
}

IcmpSocket OpenIcmpSocket() {
    IcmpSocket s;
    s.fd = NewSocket(SocketKind::kDatagram);
    int dgramErr = errno;
    std::string dgramWhy;
    if (s.fd >= 0) {
        if (SetupDatagram(s)) {
            s.kind = SocketKind::kDatagram;
            return s;
        }
        dgramErr = errno;
        dgramWhy = std::string("set-up failed: ") + std::strerror(dgramErr);
        close(s.fd);
    } else {
        dgramWhy = std::strerror(dgramErr);
        if (dgramErr == EACCES) {
            dgramWhy += " (group " + std::to_string(getegid()) +
                        " not in net.ipv4.ping_group_range \"" +
                        ReadFirstLine("/proc/sys/net/ipv4/ping_group_range") + "\")";
        }
    }

    RaiseNetRaw();
    s.fd = NewSocket(SocketKind::kRaw);
    int rawErr = errno;
    std::string rawWhy;
    if (s.fd >= 0) {
        if (SetupRaw(s, {})) {
            s.kind = SocketKind::kRaw;
            return s;
        }
        rawErr = errno;
        rawWhy = std::string("set-up failed: ") + std::strerror(rawErr);
        close(s.fd);
    } else {
        rawWhy = std::strerror(rawErr);
        if (IsPermission(rawErr)) rawWhy += " (no CAP_NET_RAW)";
    }
    s.fd = -1;
    s.failure = {OpenFailKind(dgramErr, rawErr),
                 "cannot open an ICMP socket: datagram: " + dgramWhy + "; raw: " + rawWhy};
    return s;
}

const char* GreetingCode(StartFailure kind) {
    switch (kind) {
        case StartFailure::kPermission:
            return "permission";
        case StartFailure::kUnsupported:
            return "unsupported";
        case StartFailure::kError:
            break;
    }
    return "error";
}

StartFailure OpenFailKind(int datagramError, int rawError) {
    if (IsUnsupported(datagramError) && IsUnsupported(rawError)) return StartFailure::kUnsupported;
    auto permissionOrAbsent = [](int err) { return IsPermission(err) || IsUnsupported(err); };
    if (permissionOrAbsent(datagramError) && permissionOrAbsent(rawError)) {
        return StartFailure::kPermission;
    }
    return StartFailure::kError;
}

void AddBurstSockets(std::vector<IcmpSocket>& sockets) {
    if (sockets.empty()) return;
    const SocketKind kind = sockets.front().kind;
    auto room = [&] {
        int64_t bytes = 0;
        for (const auto& s : sockets) bytes += s.receiveBuffer;
        return bytes;
    };
    while (sockets.size() < kMaxIcmpSockets && room() < kBurstReplyRoom) {
        IcmpSocket s;
        s.kind = kind;
        s.fd = NewSocket(kind);
        if (s.fd < 0) return;
        bool ready = kind == SocketKind::kDatagram ? SetupDatagram(s) : SetupRaw(s, sockets);
        // A size that cannot be read back would count as no room, and the loop would go on.
        if (!ready || s.receiveBuffer <= 0) {
            close(s.fd);
            return;
        }
        sockets.push_back(std::move(s));
    }
}

StartOutcome DropPrivileges() {
    // Harmless where ambient capabilities do not exist.
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

    CapSets caps;
    if (!GetCaps(caps)) return StartError(std::string("capget: ") + std::strerror(errno));
    // Use whatever is permitted one last time, to give it all away.
    caps.effective = caps.permitted;
    if (!SetCaps(caps)) return StartError(std::string("capset: ") + std::strerror(errno));

    if (caps.effective & Bit(CAP_SETPCAP)) {
        for (int cap = 0; cap < 64; ++cap) {
            if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;
        }
        // Root gets no capabilities back through execve or a change of user id.
        prctl(PR_SET_SECUREBITS,
              SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                  SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                  SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED,
              0, 0, 0);
    }
    // User id 0 owns most of the system's files even without capabilities.
    if ((getuid() == 0 || geteuid() == 0) && (caps.effective & Bit(CAP_SETUID)) &&
        (caps.effective & Bit(CAP_SETGID))) {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            return StartError(std::string("switching to nobody: ") + std::strerror(errno));
        }
    }
    if (!SetCaps(CapSets{})) return StartError(std::string("capset: ") + std::strerror(errno));
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return StartError(std::string("no_new_privs: ") + std::strerror(errno));
    }
    CapSets after;
    if (!GetCaps(after) || after.effective || after.permitted || after.inheritable) {
        return StartError("capabilities still held after dropping them");
    }
    return std::nullopt;
}

}  // namespace echohelper
