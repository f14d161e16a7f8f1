#include "context/embedded_assets.hpp"

#include "context/asset_path.hpp"
#include "context/brotli_stream.hpp"

#include <array>
#include <utility>

namespace context {

EmbeddedAssets::EmbeddedAssets() : m_table(&embedded::embedded_asset_table) {}

EmbeddedAssets::EmbeddedAssets(const embedded::AssetTable& table) : m_table(&table) {}

const embedded::AssetEntry* EmbeddedAssets::find(std::string_view key) const {
    if (m_table->slots.empty()) {
        return nullptr;
    }
    const std::size_t slot = embedded::asset_slot(key, m_table->seed, m_table->slots.size());
    const std::size_t index = m_table->slots[slot];
    if (index >= m_table->entries.size()) {
        return nullptr;
    }
    // The hash only says where the key would be; a different key may share
    // its slot.
    const embedded::AssetEntry& entry = m_table->entries[index];
    return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
    const embedded::AssetEntry* entry = find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> decoded =
        brotli_decode({entry->stored, entry->stored_size}, entry->stored_size);
    if (!decoded || decoded->size() != entry->decoded_size) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<platform::ServedAsset> EmbeddedAssets::serve(std::string_view request_path) const {
    const std::string path = asset_request_path(request_path);
    const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html",
                                                "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        if (find(key) == nullptr) {
            continue;
        }
        std::optional<std::string> bytes = get(key);
        if (!bytes) {
            return std::nullopt;
        }
        return platform::ServedAsset{std::string(content_type_for(key)), std::move(*bytes)};
    }
    return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
    if (key.ends_with(".html")) {
        return "text/html";
    }
    if (key.ends_with(".js")) {
        return "text/javascript";
    }
    if (key.ends_with(".css")) {
        return "text/css";
    }
    return "application/octet-stream";
}

} // namespace context
