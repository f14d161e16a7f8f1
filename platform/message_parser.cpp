#include "platform/message_parser.hpp"

#include "platform/json_text.hpp"

#include <string>

namespace platform {

Result<nlohmann::json> parse_message(std::string_view text, std::size_t max_depth) {
    bool too_deep = false;
    auto value = parse_json_text(text, max_depth, &too_deep);
    if (too_deep) {
        return make_error("nested deeper than " + std::to_string(max_depth) + " levels");
    }
    if (value.is_discarded()) {
        return make_error("not valid JSON");
    }
    return value;
}

} // namespace platform
