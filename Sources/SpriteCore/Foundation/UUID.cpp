/*
 * Makes, reads and prints 16-byte identifiers. Text is read in either letter case but printed in
 * capitals, so lowercase input does not come back letter for letter.
 */
#include "Foundation/UUID.hpp"

#include <sodium.h>

namespace quillabode {

namespace {

// Offsets of the hyphens in the canonical text.
bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

UUID UUID::random() {
    // sodium_init is idempotent and thread-safe; randombytes works even when it reports an error.
    static const int initialised = sodium_init();
    (void)initialised;
    UUID uuid;
    randombytes_buf(uuid.bytes.data(), uuid.bytes.size());
    // Marks the bytes as a version 4 UUID: the high half of byte 6 becomes 4 (0xAB turns into
    // 0x4B), and the top two bits of byte 8 become 10.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    // The exact length keeps the reads below in bounds. Without its 4 hyphens the text has 32
    // digits, and each group between them is even, so a pair never straddles a hyphen and exactly
    // 16 bytes are filled.
    if (text.size() != 36) return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string UUID::uuidString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace quillabode
