#include "context/allocation_failure.hpp"

#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>
#include <unistd.h>

// ThreadSanitizer brings its own operator new, which must stay in place for
// it to see every allocation: its build keeps the runtime's report.
#if defined(__SANITIZE_THREAD__)
#define TALLYRA_TSAN_BUILD
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALLYRA_TSAN_BUILD
#endif
#endif

namespace context {

void report_allocation_failures() {}

} // namespace context

#if !defined(TALLYRA_TSAN_BUILD)

namespace {

[[noreturn]] void allocation_failed(std::size_t size) {
    // No allocation may happen here: format into a stack buffer.
    char line[96] = "memory allocation of ";
    char* cursor = line + sizeof("memory allocation of ") - 1;
    auto [end, ec] = std::to_chars(cursor, line + 64, size);
    (void)ec;
    constexpr char tail[] = " bytes failed\n";
    for (char c : std::string_view(tail, sizeof tail - 1)) {
        *end++ = c;
    }
    auto written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(end - line));
    (void)written;
    std::abort();
}

void* allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    allocation_failed(size);
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

#endif
