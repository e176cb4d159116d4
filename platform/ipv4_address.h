#pragma once
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 address. It keeps the address in network byte order as it lies in memory (the first
// octet in the lowest-addressed byte): the form of the socket calls, the echo service, the
// posted results (their 32-bit fields carry NetworkOrder()) and the record's keys, so crossing
// any of those boundaries is a copy. 0.0.0.0, the default, stands for "nobody" where an address
// may be missing.
class Ipv4Address {
public:
    constexpr Ipv4Address() = default;

    static constexpr Ipv4Address FromNetworkOrder(uint32_t networkOrder) {
        Ipv4Address address;
        address.networkOrder_ = networkOrder;
        return address;
    }
    // a.b.c.d
    static constexpr Ipv4Address FromOctets(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return FromNetworkOrder(InMemoryOrder(a, b, c, d));
    }
    // The strict dotted quad only: four decimal numbers of 0 to 255 without leading zeros, and
    // nothing else (no short, octal or hexadecimal forms, no blanks). As the C library reads a
    // text, a NUL ends it; longer than 15 characters is refused outright.
    static std::optional<Ipv4Address> Parse(std::string_view text);

    constexpr uint32_t NetworkOrder() const { return networkOrder_; }
    // The four numbers in writing order.
    constexpr std::array<uint8_t, 4> Octets() const {
        const uint32_t v = networkOrder_;
        if constexpr (std::endian::native == std::endian::little) {
            return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        } else {
            return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        }
    }
    // "a.b.c.d"
    std::string ToString() const;

    friend constexpr bool operator==(Ipv4Address, Ipv4Address) = default;
    // In writing order: 10.0.0.2 < 10.0.0.10 < 10.1.0.0.
    friend constexpr std::strong_ordering operator<=>(Ipv4Address x, Ipv4Address y) {
        return x.Octets() <=> y.Octets();
    }

private:
    static constexpr uint32_t InMemoryOrder(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        if constexpr (std::endian::native == std::endian::little) {
            return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
        } else {
            return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
        }
    }

    uint32_t networkOrder_ = 0;
};

}  // namespace platform

// Hashes as its 32-bit value does, so tables keyed by addresses keep the layout (and the order
// of iteration) that they had when keyed by the bare number.
template <>
struct std::hash<platform::Ipv4Address> {
    size_t operator()(platform::Ipv4Address address) const noexcept {
        return std::hash<uint32_t>{}(address.NetworkOrder());
    }
};
