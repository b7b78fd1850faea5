// Work run on worker threads (GTask), whose end is told on the main thread. The work
// holds plain data only, as it may be freed on its worker; what runs at its end is kept
// here, on the main thread, and is where the engine's objects may be touched.
#pragma once

#include "glib_ownership.h"
#include "saving/backups.h"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace belmora::host::gtk {

class Workers {
public:
    // Runs on a worker thread; asks `cancelled` between its steps.
    using Work = std::function<void(const saving::CancelCheck& cancelled)>;
    // Runs on the main thread once the work has ended, unless the Workers are gone.
    using Done = std::function<void()>;

    Workers() = default;
    // Cancels every work under way and waits for its worker to end; no `done` runs.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void run(Work work, Done done);
    // Asks every work under way to stop; each `done` still runs once it has ended.
    void cancelAll();

private:
    struct Ended;
    struct Running {
        GObjectPtr<GCancellable> cancellable;
        Done done;
        std::shared_ptr<Ended> ended;
    };
    struct Token;
    struct TaskData;
    static void runOnWorker(GTask* task, gpointer, gpointer data, GCancellable* cancellable);
    static void onDone(GObject*, GAsyncResult*, gpointer token);

    std::map<std::uint64_t, Running> running_;
    std::uint64_t next_ = 1;
    // The callbacks reach the Workers through this while they live.
    std::shared_ptr<Workers*> alive_ = std::make_shared<Workers*>(this);
};

}  // namespace belmora::host::gtk
