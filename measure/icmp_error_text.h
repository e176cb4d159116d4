#pragma once
#include <cstdint>
#include <string>

// What a router's ICMP error of this type and code says, in the words the window and the
// support report both use (IDS_ICMP_* of the string table); an error without words of its own
// reads as IDS_ICMP_OTHER with its type and code.
std::string IcmpErrorWords(uint8_t type, uint8_t code);
