// Steps that must meet a folder's permissions as a user meets them. The superuser writes
// into any folder whatever its permissions, so where the tests run as root such a step
// runs in a child process that has given up root for the unprivileged user "nobody".
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace belmora::tests {

namespace detail {

inline void changeOwner(const std::filesystem::path& tree, uid_t user, gid_t group) {
    auto change = [&](const std::filesystem::path& path) {
        if (::lchown(path.c_str(), user, group) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot hand over " + path.string());
        }
    };
    change(tree);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) change(entry.path());
}

// Gives up root for good: groups, then group, then user; answers why not, or "" once done.
inline std::string dropRoot(uid_t user, gid_t group) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) return std::strerror(errno);
    if (::setuid(0) == 0 || ::geteuid() == 0) return "root could be taken back";
    return "";
}

inline void writeAll(int fd, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step <= 0 && errno != EINTR) return;
        if (step > 0) written += static_cast<std::size_t>(step);
    }
}

}  // namespace detail

// Runs `step` (which answers a text) as an unprivileged user and answers its text. Run as
// root, the folder `tree` and what it holds are handed to "nobody" for the step, which runs
// in a child process, and handed back afterwards; run as a user, `step` simply runs here.
// What the step throws is answered as "(threw: …)", so the caller's check shows it.
template <typename Step>
std::string asUnprivilegedUser(const std::filesystem::path& tree, Step step) {
    auto run = [&step]() -> std::string {
        try {
            return step();
        } catch (const std::exception& error) {
            return std::string("(threw: ") + error.what() + ")";
        }
    };
    if (::geteuid() != 0) return run();

    const passwd* nobody = ::getpwnam("nobody");
    const uid_t user = nobody ? nobody->pw_uid : 65534;
    const gid_t group = nobody ? nobody->pw_gid : 65534;
    const uid_t ownUser = ::geteuid();
    const gid_t ownGroup = ::getegid();
    detail::changeOwner(tree, user, group);
    int ends[2];
    if (::pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "cannot fork");
    if (child == 0) {
        ::close(ends[0]);
        const std::string refused = detail::dropRoot(user, group);
        if (!refused.empty()) {
            detail::writeAll(ends[1], "(root could not be given up: " + refused + ")");
        } else if (::access(tree.c_str(), X_OK) != 0) {
            detail::writeAll(ends[1], "(nobody cannot reach " + tree.string() +
                                          ": a temporary folder open to other users is needed)");
        } else {
            detail::writeAll(ends[1], run());
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string answer;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(ends[0], chunk, sizeof chunk)) != 0) {
        if (got > 0) answer.append(chunk, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    detail::changeOwner(tree, ownUser, ownGroup);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += "(the unprivileged step did not end normally)";
    return answer;
}

}  // namespace belmora::tests
