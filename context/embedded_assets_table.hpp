#pragma once
// The shape of the page's embedded files, shared by the source that
// tools/embed-assets.mjs generates and by the code that reads it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace context::embedded {

struct AssetEntry {
    std::string_view key;        // URL path, e.g. "/index.html"
    const unsigned char* stored; // one complete brotli stream
    std::size_t stored_size;
    std::size_t decoded_size;
};

struct PageHashes {
    std::string_view page_key;
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    std::uint64_t seed;
    std::span<const AssetEntry> entries;
    // One entry index per slot; a value of entries.size() marks an empty slot.
    // The slot count is a power of two.
    std::span<const std::uint8_t> slots;
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

// FNV-1a-64 over the key's bytes, starting from the offset basis XOR the seed,
// with the high half folded into the low half so that a small power-of-two
// table sees every input bit. tools/embed-assets.mjs computes the same hash
// when it searches the seed; keep the two identical.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ seed;
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash ^ (hash >> 32);
}

constexpr std::size_t asset_slot(std::string_view key, std::uint64_t seed, std::size_t slot_count) {
    return static_cast<std::size_t>(asset_key_hash(key, seed) & (slot_count - 1));
}

// Defined in the generated source.
extern const AssetTable embedded_asset_table;

} // namespace context::embedded
