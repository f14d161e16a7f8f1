#pragma once
// The "fs" facility: reads a file the user picked in the file dialog during
// this run, and nothing else. Reads run on the facility's own worker thread:
// a slow disk or a hung network mount must not stop the window, the menus,
// the tray or the shortcuts.

#include "platform/facilities/dialog_facility.hpp"
#include "platform/facilities/worker_pool.hpp"

#include <functional>
#include <memory>

namespace platform {

class Backend;

class FsFacility : public Facility {
public:
    // Opens a path for reading as open(2) does; tests put a slow disk here.
    using OpenFile = std::function<int(const std::string& path)>;

    explicit FsFacility(OpenFile open_file = {});
    // Waits for the reads under way; those not started are answered with a failure.
    ~FsFacility() override;

    std::string_view name() const override { return "fs"; }
    void attach(App& app) override;
    bool handle(std::string_view command, Invocation& invocation) override;

private:
    void read_file(const std::shared_ptr<Invocation>& invocation, const std::string& shown_path,
                   const PickedFile& picked);

    OpenFile m_open;
    Backend* m_backend = nullptr;
    const DialogFacility* m_dialog = nullptr;
    // Two, so that one read stuck on a hung mount leaves the page another.
    std::unique_ptr<WorkerPool> m_pool = std::make_unique<WorkerPool>(2);
};

} // namespace platform
