// Reading a page's script message and building the answer: the page's values are read
// as data only, and answers are made of values, never of script text.
#pragma once

#include "glib_ownership.h"

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <vector>

namespace belmora::host::gtk {

using ValuePtr = GObjectPtr<JSCValue>;

// Null only when `object` is null or no object; a property that does not exist comes back as the
// script value undefined, so callers test the type as well.
inline ValuePtr property(JSCValue* object, const char* name) {
    if (object == nullptr || !jsc_value_is_object(object)) return nullptr;
    return ValuePtr(jsc_value_object_get_property(object, name));
}

// A missing property, a value of another type and an empty text all give "", so use wholeTextOf
// where the difference matters.
inline std::string textOf(JSCValue* object, const char* name) {
    const ValuePtr value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return {};
    const GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
}

// The text of the property, whole; none when it is no text or holds a NUL, which a
// C string would end at.
inline std::optional<std::string> wholeTextOf(JSCValue* object, const char* name) {
    const ValuePtr value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr);
    std::string text(data ? data : "", size);
    // The byte length keeps what follows a NUL, so "ab", NUL, "cd" arrives as five bytes and is
    // refused here instead of passing as "ab".
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// Builds one script object property by property; the setters return the Answer itself so that
// calls can be chained. Setting a name again replaces its earlier value, "outcome" included. The
// context is borrowed, with no reference taken here.
class Answer {
public:
    Answer(JSCContext* context, const char* outcome)
        : context_(context), object_(jsc_value_new_object(context, nullptr, nullptr)) {
        text("outcome", outcome);
    }
    Answer& text(const char* name, const std::string& value) {
        set(name, ValuePtr(jsc_value_new_string(context_, value.c_str())));
        return *this;
    }
    Answer& texts(const char* name, const std::vector<std::string>& values) {
        // These pointers borrow from `values`, which must stay unchanged until the array is made.
        std::vector<const char*> strings;
        for (const std::string& value : values) strings.push_back(value.c_str());
        // The null ends the list for the engine; with no values it is the sole entry and the
        // result is an empty array.
        strings.push_back(nullptr);
        set(name, ValuePtr(jsc_value_new_array_from_strv(context_, strings.data())));
        return *this;
    }
    Answer& numbers(const char* name, const std::vector<std::size_t>& values) {
        const ValuePtr array(jsc_value_new_array(context_, G_TYPE_NONE));
        for (std::size_t index = 0; index < values.size(); ++index) {
            // Script numbers are doubles, so whole values are exact up to 2^53.
            const ValuePtr number(jsc_value_new_number(context_, static_cast<double>(values[index])));
            jsc_value_object_set_property_at_index(array.get(), static_cast<guint>(index), number.get());
        }
        set(name, array);
        return *this;
    }
    Answer& put(const char* name, const ValuePtr& value) {
        set(name, value);
        return *this;
    }
    // The pointer is borrowed: it is good while this Answer lives, unless the caller takes a
    // reference.
    JSCValue* value() const { return object_.get(); }

private:
    void set(const char* name, const ValuePtr& value) { jsc_value_object_set_property(object_.get(), name, value.get()); }

    JSCContext* context_;
    ValuePtr object_;
};

}  // namespace belmora::host::gtk
