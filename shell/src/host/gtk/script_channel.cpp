/*
 * Turns a page's script message into a plain PageValue and a PageValue answer back into script
 * values. onMessage stores the reply object and its script context under a fresh id, then hands
 * the converted message to the receiver; answer() takes that entry out, builds the answer in the
 * stored context and settles the reply. Both conversions recurse through lists and objects.
 * Because the entry is stored before the receiver runs, the receiver may answer at once or at a
 * later time.
 */
#include "host/gtk/script_channel.h"

#include <jsc/jsc.h>

#include <cmath>
#include <memory>
#include <utility>

namespace belmora::host::gtk {
namespace {

using ValuePtr = GObjectPtr<JSCValue>;
using saving::PageValue;

// A page's message is a structured clone of plain values; these bounds keep a malformed
// one from holding up the window. Whatever lies beyond them reads as null, which no
// request accepts.
constexpr int kMaxDepth = 6;
// A double, so that a script length is compared before it is narrowed to guint.
constexpr double kMaxListItems = 10000;
constexpr std::size_t kMaxMembers = 64;

// The text whole, NUL characters included: the channels refuse a text holding one rather
// than read it cut short.
std::string wholeText(JSCValue* value) {
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr);
    // GLib gives a null pointer for empty bytes, and a std::string must not be built from null, so
    // that case becomes an empty text.
    return std::string(data ? data : "", data ? size : 0);
}

// The message itself has depth 0, so values down to depth 6 are read and one at depth 7 becomes
// null while the lists or objects around it stay.
PageValue fromScript(JSCValue* value, int depth) {
    if (value == nullptr || depth > kMaxDepth) return {};
    if (jsc_value_is_string(value)) return wholeText(value);
    if (jsc_value_is_boolean(value)) return static_cast<bool>(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value)) return jsc_value_to_double(value);
    // Tested before the object case, since a script array is an object too.
    if (jsc_value_is_array(value)) {
        const ValuePtr length(jsc_value_object_get_property(value, "length"));
        // A length that is missing or no number becomes -1, which the range check below turns into
        // null.
        const double count = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : -1;
        if (!std::isfinite(count) || count < 0 || count > kMaxListItems) return {};
        PageValue::List items;
        for (guint index = 0; index < static_cast<guint>(count); ++index) {
            const ValuePtr item(jsc_value_object_get_property_at_index(value, index));
            items.push_back(fromScript(item.get(), depth + 1));
        }
        return items;
    }
    if (!jsc_value_is_object(value) || jsc_value_is_function(value)) return {};
    const Owned<gchar*, g_strfreev> names(jsc_value_object_enumerate_properties(value));
    PageValue::Members members;
    for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
        // 64 members are accepted; meeting a 65th makes the whole object null rather than a
        // shortened one.
        if (members.size() == kMaxMembers) return {};
        const ValuePtr member(jsc_value_object_get_property(value, *name));
        members.emplace_back(*name, fromScript(member.get(), depth + 1));
    }
    return PageValue::object(std::move(members));
}

// Uses up `value`: its texts are moved out, so the caller must not read them afterwards.
ValuePtr toScript(JSCContext* context, PageValue& value) {
    if (std::string* text = value.text()) {
        // The engine copies the text; a large one (a backup read back) is moved, not copied, until then.
        auto* owned = new std::string(std::move(*text));
        // The bytes point into the heap string and delete it with their last reference. A local
        // string would not do, as its characters could go before the bytes do.
        const GBytesPtr bytes(g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer held) { delete static_cast<std::string*>(held); }, owned));
        return ValuePtr(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    if (const bool* flag = value.boolean()) return ValuePtr(jsc_value_new_boolean(context, *flag));
    if (const double* number = value.number()) return ValuePtr(jsc_value_new_number(context, *number));
    if (PageValue::List* items = value.list()) {
        ValuePtr array(jsc_value_new_array(context, G_TYPE_NONE));
        guint index = 0;
        for (PageValue& item : *items)
            jsc_value_object_set_property_at_index(array.get(), index++, toScript(context, item).get());
        return array;
    }
    if (PageValue::Members* members = value.members()) {
        ValuePtr object(jsc_value_new_object(context, nullptr, nullptr));
        for (auto& [name, member] : *members)
            jsc_value_object_set_property(object.get(), name.c_str(), toScript(context, member).get());
        return object;
    }
    return ValuePtr(jsc_value_new_null(context));
}

}  // namespace

ScriptChannel::ScriptChannel(WebKitUserContentManager* contentManager, std::string name, Receive receive)
    : contentManager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(contentManager))),
      name_(std::move(name)),
      receive_(std::move(receive)) {
    // The part after "::" limits the handler to messages of this channel's name.
    const std::string signal = "script-message-with-reply-received::" + name_;
    // Connected before the name is registered, so no message can arrive without a handler.
    handler_ = g_signal_connect(contentManager, signal.c_str(), G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager, name_.c_str(), nullptr);
}

ScriptChannel::~ScriptChannel() {
    // The handler carries `this`, so it must go before the members do; the reference held in
    // contentManager_ keeps the manager valid for both calls.
    g_signal_handler_disconnect(contentManager_.get(), handler_);
    webkit_user_content_manager_unregister_script_message_handler(contentManager_.get(), name_.c_str());
}

gboolean ScriptChannel::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto& channel = *static_cast<ScriptChannel*>(self);
    const ReplyId id = channel.next_++;
    // The signal only lends the reply, so a reference is taken to keep it usable after this
    // handler returns.
    channel.waiting_.emplace(
        id, Waiting{decltype(Waiting::reply)(webkit_script_message_reply_ref(reply)),
                    GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))});
    channel.receive_(id, fromScript(message, 0));
    // TRUE tells WebKit that the reply is taken care of, even if the answer comes later.
    return TRUE;
}

void ScriptChannel::answer(ReplyId reply, PageValue value) {
    const auto found = waiting_.find(reply);
    if (found == waiting_.end()) return;
    const Waiting waiting = std::move(found->second);
    // Erased before the promise is settled, so a second answer for the same id finds nothing and
    // is ignored.
    waiting_.erase(found);
    const ValuePtr script = toScript(waiting.context.get(), value);
    webkit_script_message_reply_return_value(waiting.reply.get(), script.get());
}

void ScriptChannel::forgetAll() {
    // next_ keeps counting, so a late answer to a dropped request cannot hit a newer one.
    waiting_.clear();
}

}  // namespace belmora::host::gtk
