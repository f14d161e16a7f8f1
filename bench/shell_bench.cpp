// What the page waits for: one command's round trip through the protocol,
// the tray menu rebuilt from many projects, and one embedded file served.

#include "bench_app.hpp"

#include <benchmark/benchmark.h>

namespace tallyra::bench {
namespace {

void command_round_trip(benchmark::State& state) {
    auto app = make_app();
    const std::string message = R"({"cmd":"get_app_version","args":{}})";
    for (auto _ : state) {
        app->handle_page_message(
            "main", true, message,
            [](platform::Result<nlohmann::json> answer) { benchmark::DoNotOptimize(answer); });
    }
}
BENCHMARK(command_round_trip);

void tray_menu_of_many_projects(benchmark::State& state) {
    auto app = make_app();
    nlohmann::json projects = nlohmann::json::array();
    for (std::int64_t id = 0; id < state.range(0); ++id) {
        projects.push_back({{"id", id}, {"name", "Kund " + std::to_string(id) + " – projekt"}});
    }
    const std::string message = nlohmann::json{
        {"cmd", "update_tray_menu"},
        {"args",
         {{"projects", projects},
          {"selectedProjectId", 3},
          {"timerRunning", true},
          {"timerPaused", false}}}}.dump();
    for (auto _ : state) {
        app->handle_page_message(
            "main", true, message,
            [](platform::Result<nlohmann::json> answer) { benchmark::DoNotOptimize(answer); });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(tray_menu_of_many_projects)->Arg(10)->Arg(1000)->Arg(10000);

void serve_embedded_script(benchmark::State& state) {
    auto context = std::move(context::build_app_context()).value();
    std::string script_key;
    for (const auto& entry : context->assets.entries()) {
        if (entry.key.ends_with(".js")) {
            script_key = std::string(entry.key);
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto asset = context->assets.serve(script_key);
        bytes += asset->bytes.size();
        benchmark::DoNotOptimize(asset);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(serve_embedded_script);

} // namespace
} // namespace tallyra::bench
