#include "src/browser_opener.hpp"

#include "platform/shell.hpp"

#include <utility>

namespace tallyra {

namespace {

// Failures to start the browser are dropped.
void spawn_detached(const std::vector<std::string>& argv) {
    (void)platform::launch_detached(argv);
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
