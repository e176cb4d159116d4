#pragma once
#include <string>
#include <string_view>

// The two encodings of host-list files, code page 936 (GBK) and UTF-8, and the conversions
// between them. A file is UTF-8 when all of it is well-formed UTF-8, otherwise code page 936.

// How the bytes of an entry are to be decoded for display.
enum class TextEncoding { Gbk, Utf8 };

// UTF-8 text of host-list bytes, for display; undecodable bytes become U+FFFD.
std::string DisplayText(std::string_view bytes, TextEncoding encoding);

// Code page 936 bytes of UTF-8 text, for files in that code page; characters it lacks
// become "?".
std::string EncodeGbk(std::string_view utf8);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
