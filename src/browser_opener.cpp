#include "src/browser_opener.hpp"

#include <glib.h>
#include <utility>

namespace tallyra {

namespace {

void spawn_detached(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<gchar*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // G_SPAWN_SEARCH_PATH finds xdg-open; no shell ever sees the address.
    g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                  nullptr);
}

Spawner& current_spawner() {
    static Spawner spawner = spawn_detached;
    return spawner;
}

} // namespace

void open_in_browser(std::string_view url) {
    current_spawner()({"xdg-open", std::string(url)});
}

ScopedSpawner::ScopedSpawner(Spawner spawner)
    : m_previous(std::exchange(current_spawner(), std::move(spawner))) {}

ScopedSpawner::~ScopedSpawner() {
    current_spawner() = std::move(m_previous);
}

} // namespace tallyra
