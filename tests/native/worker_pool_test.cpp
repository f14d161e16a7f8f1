// The worker pool gives every job a thread while it is below its limit: a
// transfer that waits for the page must not hold up the next request.

#include "platform/facilities/worker_pool.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace tallyra {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, JobsPostedTogetherRunSideBySideBelowTheLimit) {
    // Whether the idle thread has woken for the first job when the second
    // arrives is up to the scheduler: a few fresh pools try both orders.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::promise<void> warmed;
        std::promise<void> second_ran;
        std::promise<bool> first_saw_second;
        // Last, so that its threads are joined before the promises go.
        platform::WorkerPool pool(4);

        // One thread exists and is idle when the next jobs arrive.
        pool.post([&] { warmed.set_value(); });
        warmed.get_future().wait();
        std::this_thread::sleep_for(20ms);

        // The first job waits for the second, as a body waits for its reader.
        auto second_future = second_ran.get_future().share();
        pool.post([&, second_future] {
            first_saw_second.set_value(second_future.wait_for(2s) == std::future_status::ready);
        });
        pool.post([&] { second_ran.set_value(); });
        ASSERT_TRUE(first_saw_second.get_future().get());
    }
}

} // namespace
} // namespace tallyra
