/*
 * Tests Ipv4Address: strict dotted-quad parsing, building from octets or a network-order word,
 * formatting round trips, ordering, and hashing. The static_asserts require the constructors,
 * Octets and comparisons to be usable in constant expressions.
 */
#include "platform/ipv4_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

using namespace std::string_literals;

// Builds a constant: the type's small parts work at compile time.
static_assert(Ipv4Address() == Ipv4Address::FromNetworkOrder(0));
// Octets gives the four values in writing order, and it does so at compile time.
static_assert(Ipv4Address::FromOctets(198, 18, 0, 1).Octets() ==
              std::array<uint8_t, 4>{198, 18, 0, 1});
// Comparison is by number, not by text: the last octets compare as 2 < 10, although "10" sorts
// before "2" as a string.
static_assert(Ipv4Address::FromOctets(10, 0, 0, 2) < Ipv4Address::FromOctets(10, 0, 0, 10));

TEST(Ipv4Address, ParseTakesTheStrictDottedQuadOnly) {
    struct Case {
        std::string text;
        std::optional<std::array<uint8_t, 4>> octets;  // nothing: refused
    };
    const Case cases[] = {
        {"1.2.3.4", {{1, 2, 3, 4}}},
        {"0.0.0.0", {{0, 0, 0, 0}}},
        {"255.255.255.255", {{255, 255, 255, 255}}},
        {"198.18.0.10", {{198, 18, 0, 10}}},
        {"10.0.100.9", {{10, 0, 100, 9}}},
        // Empty, short or long forms, and the forms only the name service reads.
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"127.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"1..2.3", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.3.", std::nullopt},
        // Leading zeros (octal to some readers) and octets out of range.
        {"01.2.3.4", std::nullopt},
        {"1.2.3.04", std::nullopt},
        {"00.0.0.0", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"256.0.0.0", std::nullopt},
        {"1.2.3.1000", std::nullopt},
        // Signs, blanks and trailing junk.
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.4\n", std::nullopt},
        {"1.2.3.4x", std::nullopt},
        {"1.2.3.4/24", std::nullopt},
        {"localhost", std::nullopt},
        // A NUL ends the text, as the C library reads it (the echo codec refuses control bytes
        // in the line before it looks at the address); over 15 characters is refused whole.
        {"1.2.3.4\0zz"s, {{1, 2, 3, 4}}},
        {"\0"s
         "1.2.3.4",
         std::nullopt},
        {"1.2.3.4\0zzzzzzzz"s, std::nullopt},
        {"255.255.255.2555", std::nullopt},
    };
    // PrintToString escapes the text, so cases containing a NUL or a newline stay readable in a
    // failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(c.text);
        // Presence is asserted before the octets are compared, so a refused parse never
        // dereferences an empty optional.
        ASSERT_EQ(parsed.has_value(), c.octets.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->Octets(), *c.octets);
        }
    }
}

TEST(Ipv4Address, NetworkOrderIsTheSocketsForm) {
    const Ipv4Address address = Ipv4Address::FromOctets(10, 20, 30, 40);
    EXPECT_EQ(address.NetworkOrder(), inet_addr("10.20.30.40"));
    EXPECT_EQ(address.NetworkOrder(), htonl(0x0A141E28u));
    EXPECT_EQ(Ipv4Address::FromNetworkOrder(htonl(0xC6120001u)),
              Ipv4Address::FromOctets(198, 18, 0, 1));
    EXPECT_EQ(Ipv4Address::Parse("10.20.30.40"), address);
}

// Puts every value 0–255 in each of the four positions, next to 0 and 255. This covers one-, two-
// and three-digit octets and checks that 0 is printed without a leading zero, which the strict
// parser would refuse.
TEST(Ipv4Address, FormatsEveryOctetValueAndParsesItBack) {
    for (int value = 0; value < 256; ++value) {
        const auto v = static_cast<uint8_t>(value);
        const std::string n = std::to_string(value);
        const struct {
            Ipv4Address address;
            std::string text;
        } forms[] = {
            {Ipv4Address::FromOctets(v, 0, 1, 255), n + ".0.1.255"},
            {Ipv4Address::FromOctets(1, v, 255, 0), "1." + n + ".255.0"},
            {Ipv4Address::FromOctets(255, 0, v, 1), "255.0." + n + ".1"},
            {Ipv4Address::FromOctets(0, 255, 1, v), "0.255.1." + n},
        };
        for (const auto& form : forms) {
            // ASSERT stops at the first of the 1024 mismatches instead of flooding the output.
            ASSERT_EQ(form.address.ToString(), form.text);
            ASSERT_EQ(Ipv4Address::Parse(form.text), form.address) << form.text;
        }
    }
    EXPECT_EQ(Ipv4Address().ToString(), "0.0.0.0");
}

TEST(Ipv4Address, ComparesInWritingOrder) {
    const auto a = *Ipv4Address::Parse("10.0.0.2");
    const auto b = *Ipv4Address::Parse("10.0.0.10");
    const auto c = *Ipv4Address::Parse("10.1.0.0");
    const auto d = *Ipv4Address::Parse("192.0.0.1");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_GT(d, a);
    EXPECT_EQ(a, Ipv4Address::FromOctets(10, 0, 0, 2));
    EXPECT_NE(a, b);
}

TEST(Ipv4Address, HashesAsItsNumberAndKeysATable) {
    const auto a = Ipv4Address::FromOctets(198, 18, 0, 1);
    // The hash equals the standard hash of the network-order word.
    EXPECT_EQ(std::hash<Ipv4Address>{}(a), std::hash<uint32_t>{}(a.NetworkOrder()));
    std::unordered_map<Ipv4Address, int> table;
    table[a] = 1;
    table[Ipv4Address::FromOctets(198, 18, 0, 2)] = 2;
    // A parsed address equal to a stored key finds the same entry: += adds 10 to 1, giving 11, and
    // the table keeps two entries.
    table[*Ipv4Address::Parse("198.18.0.1")] += 10;
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(a), 11);
}

}  // namespace
}  // namespace platform
