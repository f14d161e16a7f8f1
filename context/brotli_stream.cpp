#include "context/brotli_stream.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <cstdint>
#include <memory>

namespace context {
namespace {

constexpr std::size_t k_buffer_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

} // namespace

std::optional<std::string> brotli_decode(std::span<const unsigned char> stored,
                                         std::size_t reserve) {
    DecoderPtr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
    if (!decoder) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(reserve);
    std::array<std::uint8_t, k_buffer_size> output{};
    std::size_t offset = 0;
    // The stored bytes are fed in windows of at most one buffer, so the
    // decoder never sees more input than a streamed read would give it.
    std::size_t available_in = 0;
    const std::uint8_t* next_in = stored.data();
    for (;;) {
        if (available_in == 0) {
            available_in = std::min(k_buffer_size, stored.size() - offset);
            next_in = stored.data() + offset;
            offset += available_in;
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        decoded.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not what
            // the build stored.
            if (available_in != 0 || offset != stored.size()) {
                return std::nullopt;
            }
            return decoded;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (offset == stored.size()) {
                return std::nullopt; // truncated stream
            }
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

} // namespace context
