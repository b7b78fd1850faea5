// A script message channel of the pages (window.webkit.messageHandlers.<name>): each
// message a page posts is read into a PageValue (values only, never script text) and
// handed on with an id; the answer given for that id settles the page's promise.
//
// The page's reply objects (its WebKitScriptMessageReply and the script context an answer
// is made in) are held here until answered, on the main thread, and nowhere else: nothing
// a worker thread can free ever owns one of the engine's objects. forgetAll() drops them
// all once the page's process has gone.
#pragma once

#include "glib_ownership.h"
#include "saving/page_value.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace belmora::host::gtk {

class ScriptChannel {
public:
    using ReplyId = std::uint64_t;
    using Receive = std::function<void(ReplyId reply, const saving::PageValue& message)>;

    // Registers the channel `name` with the pages of `contentManager`.
    ScriptChannel(WebKitUserContentManager* contentManager, std::string name, Receive receive);
    // Unregisters the channel; requests still waiting are dropped unanswered.
    ~ScriptChannel();
    ScriptChannel(const ScriptChannel&) = delete;
    ScriptChannel& operator=(const ScriptChannel&) = delete;

    // Answers the request `reply`; an id no longer waiting (its page is gone) is ignored.
    // Texts are moved into the page's values, not copied.
    void answer(ReplyId reply, saving::PageValue value);
    void forgetAll();

private:
    struct Waiting {
        Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
        GObjectPtr<JSCContext> context;
    };
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self);

    GObjectPtr<WebKitUserContentManager> contentManager_;
    std::string name_;
    Receive receive_;
    gulong handler_ = 0;
    ReplyId next_ = 1;
    std::map<ReplyId, Waiting> waiting_;
};

}  // namespace belmora::host::gtk
