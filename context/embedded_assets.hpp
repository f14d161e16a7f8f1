#pragma once
// The page's files, kept brotli-compressed in the program's constant data and
// served to the window's app:// requests, decoded anew for every request.

#include "context/embedded_assets_table.hpp"
#include "platform/shell.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace context {

class EmbeddedAssets final : public platform::AssetSource {
public:
    // The table generated from the built page.
    EmbeddedAssets();
    // The table must outlive this object; it is referred to, never copied.
    explicit EmbeddedAssets(const embedded::AssetTable& table);

    // The entry stored under exactly `key` (a URL path such as "/index.html").
    const embedded::AssetEntry* find(std::string_view key) const;
    // The decoded bytes stored under exactly `key`.
    std::optional<std::string> get(std::string_view key) const;

    // Seeks the request's path as a file, as a page (".html"), as a folder
    // ("/index.html") and last falls back to the page "/index.html".
    std::optional<platform::ServedAsset> serve(std::string_view request_path) const override;

    // Hashes for a content-security policy's script sources.
    std::span<const std::string_view> script_hashes() const { return m_table->script_hashes; }
    std::span<const embedded::PageHashes> page_hashes() const { return m_table->page_hashes; }
    std::span<const embedded::AssetEntry> entries() const { return m_table->entries; }

private:
    const embedded::AssetTable* m_table;
};

// "text/html", "text/javascript" or "text/css" by the key's extension.
std::string_view content_type_for(std::string_view key);

} // namespace context
