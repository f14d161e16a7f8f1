#pragma once
// Opens an address in the user's default browser without waiting for it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra {

void open_in_browser(std::string_view url);

// Starts a program from an argument vector, never through a shell; failures
// are dropped. Tests put a recorder in its place.
using Spawner = std::function<void(const std::vector<std::string>& argv)>;

class ScopedSpawner {
public:
    explicit ScopedSpawner(Spawner spawner);
    ~ScopedSpawner();
    ScopedSpawner(const ScopedSpawner&) = delete;
    ScopedSpawner& operator=(const ScopedSpawner&) = delete;

private:
    Spawner m_previous;
};

} // namespace tallyra
