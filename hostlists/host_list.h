#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

// One host line of a host-list file. Both fields hold the file's own bytes, NUL-terminated,
// at most 99 bytes of text each.
struct HostEntry {
    char address[100];
    char description[100];
};
static_assert(sizeof(HostEntry) == 200, "HostEntry is a 200-byte record");

// Ordered host entries in file order; duplicates stay.
class HostList {
public:
    size_t Count() const { return entries_.size(); }
    const HostEntry& At(size_t index) const { return entries_.at(index); }
    TextEncoding EncodingAt(size_t index) const { return encodings_.at(index); }
    void Append(const HostEntry& entry, TextEncoding encoding);
    // Later entries move up by one; order is kept.
    void RemoveAt(size_t index);
    void Clear();

private:
    std::vector<HostEntry> entries_;
    std::vector<TextEncoding> encodings_;
};

// What one host-list file may contribute. A list is typed by a person; anything far larger is a
// mistake or an attack, and every entry costs a probe thread once Run is pressed.
inline constexpr size_t kHostFileMaxBytes = 1024 * 1024;
inline constexpr size_t kHostFileMaxEntries = 10000;

// Appends the host lines of a file to `list`. Only a regular file is read (a symbolic link to
// one too); a FIFO, device or folder counts as missing, and opening one never blocks. At most
// kHostFileMaxBytes (up to the last whole line) and kHostFileMaxEntries entries are taken; the
// rest is ignored with one line on standard error. A file that cannot be read leaves the list
// unchanged; that is not an error for the caller. Returns whether the file was read.
bool LoadHostList(const std::string& fileName, HostList& list);

// The part of a file's leading bytes that is read: all of `content` when it holds at most
// `maxBytes`, otherwise everything up to its last line end within the first `maxBytes`.
std::string_view WholeLinesWithin(std::string_view content, size_t maxBytes);

// Appends the host lines of a whole file's content to `list`, at most `maxEntries` of them.
// Returns false when host lines past that limit were left out.
bool ReadHostLines(std::string_view content, HostList& list,
                   size_t maxEntries = kHostFileMaxEntries);

// Turns one line (without or with its line end) into an entry. Returns nothing for lines that
// hold no host: no dot anywhere, or an address part over 99 bytes.
std::optional<HostEntry> ParseHostLine(std::string_view line, TextEncoding encoding);

// Description of the first entry whose address equals `address` byte for byte.
struct DescriptionMatch {
    std::string bytes;
    TextEncoding encoding;
};
std::optional<DescriptionMatch> FindDescription(const HostList& list, std::string_view address);
