#include "platform/cloud/ChangeToken.h"

#include <cstring>

namespace tarvel::cloud {

namespace {

constexpr std::string_view kMagic = "TVCT1";
constexpr std::string_view kMagicWithServerSequence = "TVCT2"; // then the server's sequence, its length first (4)

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

void putInteger(std::string& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t getInteger(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace

// magic, zone name length (4), zone name, epoch (8), sequence (8), [server sequence length (4), server sequence],
// FNV-1a of all before it (4); little-endian. Tokens without a server sequence keep the first form.
std::string ChangeToken::bytes() const {
    std::string out(serverSequence.empty() ? kMagic : kMagicWithServerSequence);
    putInteger(out, zone.name.size(), 4);
    out += zone.name;
    putInteger(out, epoch, 8);
    putInteger(out, sequence, 8);
    if (!serverSequence.empty()) {
        putInteger(out, serverSequence.size(), 4);
        out += serverSequence;
    }
    putInteger(out, fnv1a(out), 4);
    return out;
}

std::optional<ChangeToken> ChangeToken::fromBytes(std::string_view bytes) {
    constexpr std::size_t fixed = kMagic.size() + 4 + 8 + 8 + 4;
    if (bytes.size() < fixed)
        return std::nullopt;
    const bool withServerSequence = bytes.substr(0, kMagic.size()) == kMagicWithServerSequence;
    if (!withServerSequence && bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    const std::uint64_t nameLength = getInteger(bytes, kMagic.size(), 4);
    std::uint64_t serverLength = 0;
    if (withServerSequence) {
        if (bytes.size() < fixed + 4 || nameLength > bytes.size() - fixed - 4)
            return std::nullopt;
        serverLength = getInteger(bytes, kMagic.size() + 4 + nameLength + 16, 4);
        if (bytes.size() != fixed + nameLength + 4 + serverLength)
            return std::nullopt;
    } else if (bytes.size() != fixed + nameLength)
        return std::nullopt;
    const std::size_t checked = bytes.size() - 4;
    if (getInteger(bytes, checked, 4) != fnv1a(bytes.substr(0, checked)))
        return std::nullopt;
    ChangeToken token;
    std::size_t at = kMagic.size() + 4;
    token.zone.name = std::string(bytes.substr(at, nameLength));
    at += nameLength;
    token.epoch = getInteger(bytes, at, 8);
    token.sequence = getInteger(bytes, at + 8, 8);
    if (withServerSequence)
        token.serverSequence = std::string(bytes.substr(at + 16 + 4, serverLength));
    return token;
}

} // namespace tarvel::cloud
