/*
 * Sets the process's file mode mask, and runs work on a pthread with a chosen stack size, waiting
 * for its end.
 */
#include "platform/process.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <string>

namespace belmora::platform {
namespace {

struct ThreadAttributes {
    pthread_attr_t value{};
    ThreadAttributes() { pthread_attr_init(&value); }
    ~ThreadAttributes() { pthread_attr_destroy(&value); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
};

struct ThreadJob {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* runJob(void* argument) {
    auto* job = static_cast<ThreadJob*>(argument);
    try {
        (*job->work)();
    } catch (...) {
        // An exception must not leave the thread's start function, so it travels to the waiting
        // caller inside the job.
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void keepNewFilesPrivate() {
    ::umask(077);
}

void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    ThreadAttributes attributes;
    // The thread uses this local object through a pointer; the join below keeps it alive long
    // enough.
    ThreadJob job{&work, nullptr};
    pthread_t thread{};
    // pthread calls return their error and leave errno out of it.
    int error = pthread_attr_setstacksize(&attributes.value, stackBytes);
    if (error == 0) error = pthread_create(&thread, &attributes.value, runJob, &job);
    if (error != 0) {
        // Whole MiB: 8 * 1024 * 1024 bytes show as 8.
        throw ThreadCreationError("unable to create thread with " + std::to_string(stackBytes / (1024 * 1024)) +
                                  "MiB stack: " + std::strerror(error));
    }
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace belmora::platform
