/*
 * Looks up and sets members by a linear search over the pairs, which keeps their order of
 * insertion.
 */
#include "saving/page_value.h"

namespace belmora::saving {

const PageValue& PageValue::operator[](std::string_view name) const {
    // Static, so the returned reference outlives the call and lookups can be chained through
    // missing members.
    static const PageValue none;
    if (const Members* all = members()) {
        for (const auto& [key, value] : *all) {
            if (key == name) return value;
        }
    }
    return none;
}

std::optional<std::string> PageValue::textOf(std::string_view name) const {
    const std::string* found = (*this)[name].text();
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

PageValue& PageValue::set(std::string name, PageValue value) {
    // Any other value held here, a text or a list too, is discarded for an empty object.
    if (!isObject()) value_ = Object{};
    Members& all = std::get<Object>(value_).members;
    for (auto& [key, held] : all) {
        if (key == name) {
            held = std::move(value);
            return *this;
        }
    }
    all.emplace_back(std::move(name), std::move(value));
    return *this;
}

}  // namespace belmora::saving
