#include "platform/json_text.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Any fixed tag will do: JSON text yields no binary values to clash with.
constexpr std::uint64_t out_of_range_subtype = 0x6269'6769'6e74; // "bigint"

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the integer text (JSON grammar, optional "-") fits a 64-bit
// integer of either sign, which the JSON library reads as an integer.
bool fits_64_bits(std::string_view digits) {
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (digits.starts_with('-')) {
        std::int64_t number = 0;
        return std::from_chars(first, last, number).ec == std::errc();
    }
    std::uint64_t number = 0;
    return std::from_chars(first, last, number).ec == std::errc();
}

int hex_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code unit of the "\uXXXX" escape at `at`, or -1 where there is none.
int escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// JSON.stringify writes a UTF-16 half without its partner as an escape,
// which the JSON library refuses, and with it the whole message. Each such
// escape becomes "\ufffd": as long as the escape it replaces, so every offset
// in the text stays where it was. Returns the text with the escapes replaced
// (in `storage` when any was).
std::string_view replace_lone_surrogates(std::string_view text, std::string& storage) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '"') {
            ++at;
            continue;
        }
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] != '\\') {
                continue;
            }
            const int unit = escaped_unit(text, at);
            if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + 6))) {
                at += 11;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                if (storage.empty()) {
                    storage.assign(text);
                }
                storage.replace(at, 6, "\\ufffd");
                text = storage;
                at += 5;
            } else {
                ++at;
            }
        }
        ++at;
    }
    return text;
}

struct OutOfRange {
    std::size_t number_index; // among all the number tokens, in text order
    std::size_t offset;
    std::size_t length;
};

// Walks the text's tokens as a JSON lexer does, skipping strings, and lists
// the integers that no 64-bit integer holds. For invalid text the list does
// not matter: the parse fails all the same.
std::vector<OutOfRange> find_out_of_range_integers(std::string_view text) {
    std::vector<OutOfRange> found;
    std::size_t numbers = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\') {
                    ++at;
                }
            }
            ++at;
            continue;
        }
        if (c != '-' && !is_digit(c)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        if (c == '-') {
            ++at;
        }
        const std::size_t digits_start = at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        bool integral = at > digits_start && (text[digits_start] != '0' || at == digits_start + 1);
        while (at < text.size() && (is_digit(text[at]) || text[at] == '.' || text[at] == 'e' ||
                                    text[at] == 'E' || text[at] == '+' || text[at] == '-')) {
            integral = false;
            ++at;
        }
        auto token = text.substr(start, at - start);
        if (integral && !fits_64_bits(token)) {
            found.push_back({numbers, start, token.size()});
        }
        ++numbers;
    }
    return found;
}

// Builds the value as the library's own reader does, but gives the listed
// number tokens the marked value in place of what the text now holds there,
// and stops as soon as the nesting goes deeper than allowed: the library's
// parser keeps its stack on the heap, but walking the built value (copying,
// printing, comparing) recurses once per level.
class Reader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    Reader(nlohmann::json& root, std::vector<std::string> marked, std::vector<std::size_t> at,
           std::size_t max_depth)
        : json_sax_dom_parser(root, false), m_marked(std::move(marked)), m_at(std::move(at)),
          m_max_depth(max_depth) {}

    bool too_deep() const { return m_too_deep; }

    bool start_object(std::size_t size) {
        return enter() && json_sax_dom_parser::start_object(size);
    }
    bool end_object() {
        --m_depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) { return enter() && json_sax_dom_parser::start_array(size); }
    bool end_array() {
        --m_depth;
        return json_sax_dom_parser::end_array();
    }

    bool number_integer(number_integer_t value) {
        return next_is_marked() ? mark() : json_sax_dom_parser::number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        return next_is_marked() ? mark() : json_sax_dom_parser::number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& text) {
        return next_is_marked() ? mark() : json_sax_dom_parser::number_float(value, text);
    }

private:
    bool enter() {
        if (++m_depth > m_max_depth) {
            m_too_deep = true;
            return false;
        }
        return true;
    }
    bool next_is_marked() {
        const std::size_t index = m_numbers++;
        return m_next < m_at.size() && m_at[m_next] == index;
    }
    bool mark() {
        const auto& digits = m_marked[m_next++];
        binary_t bytes(std::vector<std::uint8_t>(digits.begin(), digits.end()),
                       out_of_range_subtype);
        return json_sax_dom_parser::binary(bytes);
    }

    std::vector<std::string> m_marked;
    std::vector<std::size_t> m_at;
    std::size_t m_numbers = 0;
    std::size_t m_next = 0;
    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    bool m_too_deep = false;
};

} // namespace

nlohmann::json parse_json_text(std::string_view text, std::size_t max_depth, bool* too_deep) {
    std::string without_lone_surrogates;
    text = replace_lone_surrogates(text, without_lone_surrogates);
    auto found = find_out_of_range_integers(text);
    // Each such integer becomes "0" in the text the library reads, so that
    // it neither turns into a double nor overflows one.
    std::string rewritten;
    if (!found.empty()) {
        rewritten.reserve(text.size());
    }
    std::vector<std::string> marked;
    std::vector<std::size_t> at;
    std::size_t copied = 0;
    for (const auto& integer : found) {
        rewritten.append(text.substr(copied, integer.offset - copied));
        rewritten += '0';
        marked.emplace_back(text.substr(integer.offset, integer.length));
        at.push_back(integer.number_index);
        copied = integer.offset + integer.length;
    }
    if (!found.empty()) {
        rewritten.append(text.substr(copied));
        text = rewritten;
    }

    nlohmann::json root;
    Reader reader(root, std::move(marked), std::move(at), max_depth);
    // Without exceptions a syntax error only returns false; the half-built
    // value is freed without recursion by the library's own destructor.
    const bool parsed =
        nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false);
    if (too_deep) {
        *too_deep = reader.too_deep();
    }
    if (!parsed || root.is_discarded()) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return root;
}

std::optional<std::string> out_of_range_integer(const nlohmann::json& value) {
    if (!value.is_binary() || !value.get_binary().has_subtype() ||
        value.get_binary().subtype() != out_of_range_subtype) {
        return std::nullopt;
    }
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace platform
