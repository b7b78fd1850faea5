/*
 * Runs each work as a GTask and brings its end back to the main thread. run() records the work in
 * running_ and starts it, runOnWorker marks it ended, and onDone removes the record and calls its
 * `done`. The worker and the destructor share only the Ended flag, so the destructor can wait
 * without the main loop turning.
 */
#include "host/gtk/workers.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace belmora::host::gtk {

// Set by the worker once its work has returned, which the destructor waits for.
struct Workers::Ended {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

struct Workers::Token {
    std::weak_ptr<Workers*> workers;
    std::uint64_t id;
};

// What the task holds, freed wherever its last reference goes (often the worker thread).
struct Workers::TaskData {
    Work work;
    std::shared_ptr<Ended> ended;
};

Workers::~Workers() {
    // Dropped first, so that an onDone still to be delivered finds its token expired and leaves
    // the destroyed object alone.
    alive_.reset();
    cancelAll();
    for (auto& [id, running] : running_) {
        std::unique_lock lock(running.ended->mutex);
        // A cancelled task still runs its function, as GTask's return-on-cancel is left off, so
        // the flag is set even for work that had not started. The predicate also covers work that
        // ended before this wait.
        running.ended->changed.wait(lock, [&running] { return running.ended->ended; });
    }
}

void Workers::run(Work work, Done done) {
    const std::uint64_t id = next_++;
    auto ended = std::make_shared<Ended>();
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    const GObjectPtr<GTask> task(g_task_new(nullptr, cancellable.get(), onDone, new Token{alive_, id}));
    g_task_set_task_data(task.get(), new TaskData{std::move(work), ended},
                         [](gpointer data) { delete static_cast<TaskData*>(data); });
    // The task took its own reference to the cancellable above, so this one can be moved into the
    // record.
    running_.emplace(id, Running{std::move(cancellable), std::move(done), ended});
    g_task_run_in_thread(task.get(), runOnWorker);
}

void Workers::runOnWorker(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
    auto& held = *static_cast<TaskData*>(data);
    held.work([cancellable] { return g_cancellable_is_cancelled(cancellable) != FALSE; });
    {
        const std::lock_guard lock(held.ended->mutex);
        held.ended->ended = true;
    }
    held.ended->changed.notify_all();
    g_task_return_boolean(task, TRUE);
}

void Workers::cancelAll() {
    for (auto& [id, running] : running_) g_cancellable_cancel(running.cancellable.get());
}

void Workers::onDone(GObject*, GAsyncResult*, gpointer data) {
    const std::unique_ptr<Token> token(static_cast<Token*>(data));
    const auto alive = token->workers.lock();
    if (!alive) return;
    Workers& workers = **alive;
    const auto found = workers.running_.find(token->id);
    if (found == workers.running_.end()) return;
    const Done done = std::move(found->second.done);
    // The record goes before `done` runs, so `done` may start new work or even destroy the
    // Workers; nothing of them is touched after it.
    workers.running_.erase(found);
    if (done) done();
}

}  // namespace belmora::host::gtk
