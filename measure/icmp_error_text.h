#pragma once
#include <cstdint>
#include <string>

// What a router's ICMP error of this type and code says, in the words the window and the
// support report both use, for example "目标主机不可达"; an error without words of its own
// reads "ICMP 差错（类型 5，代码 1）".
std::string IcmpErrorWords(uint8_t type, uint8_t code);
