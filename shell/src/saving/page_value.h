// A value a page sends through a script message channel, or gets back as an answer: what
// JSON carries (null, booleans, numbers, texts, lists and objects). The channels' state
// machines read requests and build answers of these alone; the window host converts
// between them and its web engine's values in one place.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace belmora::saving {

class PageValue {
public:
    using List = std::vector<PageValue>;
    using Member = std::pair<std::string, PageValue>;
    using Members = std::vector<Member>;

    PageValue() = default;  // null
    PageValue(bool value) : value_(value) {}
    PageValue(double value) : value_(value) {}
    PageValue(int value) : value_(static_cast<double>(value)) {}
    PageValue(std::size_t value) : value_(static_cast<double>(value)) {}
    PageValue(std::string value) : value_(std::move(value)) {}
    PageValue(const char* value) : value_(std::string(value)) {}
    PageValue(List value) : value_(std::move(value)) {}

    static PageValue object(Members members = {}) {
        PageValue value;
        value.value_ = Object{std::move(members)};
        return value;
    }
    static PageValue texts(const std::vector<std::string>& values) { return List(values.begin(), values.end()); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }
    const bool* boolean() const { return std::get_if<bool>(&value_); }
    const double* number() const { return std::get_if<double>(&value_); }
    const std::string* text() const { return std::get_if<std::string>(&value_); }
    std::string* text() { return std::get_if<std::string>(&value_); }
    const List* list() const { return std::get_if<List>(&value_); }
    List* list() { return std::get_if<List>(&value_); }
    const Members* members() const {
        const Object* object = std::get_if<Object>(&value_);
        return object ? &object->members : nullptr;
    }
    Members* members() {
        Object* object = std::get_if<Object>(&value_);
        return object ? &object->members : nullptr;
    }

    // The member `name` of an object; null when this is no object or has no such member.
    const PageValue& operator[](std::string_view name) const;
    // The member's text, else none.
    std::optional<std::string> textOf(std::string_view name) const;
    // Adds or replaces the member `name` of an object.
    PageValue& set(std::string name, PageValue value);

    bool operator==(const PageValue&) const = default;

private:
    struct Object {
        Members members;
        bool operator==(const Object&) const = default;
    };
    std::variant<std::monostate, bool, double, std::string, List, Object> value_;
};

// An answer to a page's request: an object whose `outcome` says how it went.
inline PageValue answer(const char* outcome, PageValue::Members members = {}) {
    members.insert(members.begin(), {"outcome", outcome});
    return PageValue::object(std::move(members));
}

}  // namespace belmora::saving
