/*
 * Detects and converts the two host-list encodings. IsValidUtf8 walks each lead byte and narrows
 * the range its second byte may take. DisplayText and EncodeGbk go through iconv converters, one
 * per thread and direction. Convert puts a replacement in place of any input iconv rejects and
 * carries on instead of stopping.
 */
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // Lead bytes C0 and C1 could only start overlong two-byte forms. Continuation bytes 80 to
        // BF and bytes F5 to FF start nothing. All of these reach the final else and fail.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is malformed, and checking here keeps the
        // reads of s[i + 1] and s[i + k] in range.
        if (i + n > s.size()) return false;
        auto second = static_cast<unsigned char>(s[i + 1]);
        if (second < lo || second > hi) return false;
        for (size_t k = 2; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if (c < 0x80 || c > 0xBF) return false;
        }
        i += n;
    }
    return true;
}

namespace {

// Converts with iconv; a byte that cannot be converted becomes `replacement` and the rest
// goes on.
// Opening a converter loads tables; each thread keeps the one it opened per direction.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Reset() {
        // iconv with a null input resets the conversion state, so a converter reused by the thread
        // starts each string afresh.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

std::string Convert(Converter& converter, bool fromUtf8, std::string_view bytes,
                    std::string_view replacement) {
    // When the converter could not be opened, the bytes are returned unconverted.
    if (!converter.Valid()) return std::string(bytes);
    iconv_t cd = converter.Reset();
    std::string out;
    char buffer[256];
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the 256-byte buffer filled; what fit was appended above and the loop
        // goes on. Any other error, such as an invalid sequence or one cut at the end, costs one
        // input byte. Example: UTF-8 input ending in E4 B8 gives EINVAL, E4 is skipped and B8 goes
        // with it as a continuation byte, so a single "?" comes out.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(replacement);
            ++in;
            --inLeft;
            if (fromUtf8) {
                // Skip the rest of the character that could not be converted.
                while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                    ++in;
                    --inLeft;
                }
            }
        }
    }
    return out;
}

}  // namespace

std::string DisplayText(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return std::string(bytes);
    // thread_local makes each thread open its own converter on its first call and keep it until
    // the thread ends, so no iconv descriptor is shared between threads.
    thread_local Converter fromGbk("UTF-8", "GBK");
    // fromUtf8 is false, so each rejected byte is replaced on its own, with no attempt to skip a
    // whole GBK character.
    return Convert(fromGbk, false, bytes, "\xEF\xBF\xBD");
}

std::string EncodeGbk(std::string_view utf8) {
    thread_local Converter toGbk("GBK", "UTF-8");
    return Convert(toGbk, true, utf8, "?");
}
