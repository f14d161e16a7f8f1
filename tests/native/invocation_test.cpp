// A command's reply belongs to the main thread, wherever the command ends.

#include "test_app.hpp"

#include <thread>

namespace tallyra {
namespace {

// Notes the thread that lets go of it: the page's side of a reply in the real
// shell holds GLib objects of the page.
struct ReleaseProbe {
    std::thread::id* released_on;
    ~ReleaseProbe() { *released_on = std::this_thread::get_id(); }
};

TEST(Invocation, RepliesRunAndEndOnTheMainThread) {
    auto test = testing::make_test_app(false);
    const auto main_thread = std::this_thread::get_id();
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered on a worker" : "dropped on a worker");
        std::thread::id called_on;
        std::thread::id released_on;
        std::optional<platform::Result<nlohmann::json>> answer;
        auto probe = std::shared_ptr<ReleaseProbe>(new ReleaseProbe{&released_on});
        auto invocation = std::make_shared<platform::Invocation>(
            *test, "plugin:http|fetch_send", nlohmann::json::object(), "main",
            [&, probe = std::move(probe)](platform::Result<nlohmann::json> result) {
                called_on = std::this_thread::get_id();
                answer = std::move(result);
            });
        std::thread([&answered, invocation = std::move(invocation)]() mutable {
            if (answered) {
                invocation->resolve(7);
            }
            invocation.reset();
        }).join();
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(released_on, std::thread::id());

        test.shell().drain(*test);
        ASSERT_TRUE(answer.has_value());
        if (answered) {
            EXPECT_EQ(answer->value(), 7);
        } else {
            EXPECT_EQ(answer->error().message,
                      "Command plugin:http|fetch_send was dropped without an answer");
        }
        EXPECT_EQ(called_on, main_thread);
        EXPECT_EQ(released_on, main_thread);
    }
}

} // namespace
} // namespace tallyra
