// Runs a command under an X server of its own, as each window test does: tests that run
// side by side never see each other's windows, screenshots or key presses.
//   with_x_server [--screen WIDTHxHEIGHTxDEPTH] [--] COMMAND [ARGUMENT...]
//
// Xvfb picks the first free display itself and writes its number to a pipe once it
// accepts connections (-displayfd): two runs starting together never race for a number,
// and nobody waits a guessed time for the server. It accepts only clients holding the
// random cookie of this run (the authority file named by XAUTHORITY). However the command
// ends, what it left running in its process group is ended and the server stopped; killed
// outright, this launcher takes the server with it (the server's parent-death signal).
// Programs on the display draw on the CPU, as on a machine without a graphics card.
// Exits with the command's status, 128 + the signal's number when a signal ended it.
#include <X11/Xauth.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultScreen = "1280x900x24";
// Far longer than Xvfb needs even on a machine busy with other tests: a server that has
// not answered by then will not.
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 10000;

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string withReason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A private folder of this run in the temporary folder, removed with what it holds.
class RunFolder {
public:
    RunFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (fs::path(base && *base ? base : "/tmp") / "belmora-x-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw Failure(withReason("cannot make a folder for the X server in " + pattern));
        path_ = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes an authority file holding one fresh cookie for any display of this host (an
// entry of the wild family without a display number): the file is needed before the
// server says which display it took, and the server loads every entry of it.
void writeAuthority(const fs::path& file) {
    std::array<unsigned char, 16> cookie{};
    if (::getrandom(cookie.data(), cookie.size(), 0) != static_cast<ssize_t>(cookie.size())) {
        throw Failure(withReason("cannot read a random cookie"));
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure(withReason("cannot create " + file.string()));
    std::FILE* out = ::fdopen(fd, "wb");
    if (out == nullptr) {
        ::close(fd);
        throw Failure(withReason("cannot write " + file.string()));
    }
    std::string protocol = "MIT-MAGIC-COOKIE-1";
    Xauth entry{};
    entry.family = FamilyWild;
    entry.name_length = static_cast<unsigned short>(protocol.size());
    entry.name = protocol.data();
    entry.data_length = static_cast<unsigned short>(cookie.size());
    entry.data = reinterpret_cast<char*>(cookie.data());
    const bool written = XauWriteAuth(out, &entry) == 1;
    if (std::fclose(out) != 0 || !written) throw Failure(withReason("cannot write " + file.string()));
}

// The group of the command being run, to which a signal sent to this launcher is passed on.
volatile sig_atomic_t commandGroup = 0;
volatile sig_atomic_t signalled = 0;

void passSignalOn(int number) {
    signalled = number;
    if (commandGroup > 0) ::kill(-commandGroup, number);
}

void catchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = passSignalOn;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

// Waits up to `timeoutMs` for the process to end; answers its status, or -1 if it runs on.
int waitForEnd(pid_t pid, int timeoutMs) {
    const Descriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (handle.get() >= 0) {
        pollfd ended{handle.get(), POLLIN, 0};
        while (::poll(&ended, 1, timeoutMs) < 0 && errno == EINTR) {}
    }
    int status = 0;
    pid_t answered;
    while ((answered = ::waitpid(pid, &status, handle.get() >= 0 ? WNOHANG : 0)) < 0 && errno == EINTR) {}
    return answered == pid ? status : -1;
}

class XServer {
public:
    XServer(const std::string& screen, const fs::path& authority, const fs::path& log) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw Failure(withReason("cannot make a pipe for the X server"));
        Descriptor readEnd(ends[0]);
        Descriptor writeEnd(ends[1]);
        const pid_t launcher = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw Failure(withReason("cannot start Xvfb"));
        if (pid_ == 0) {
            // The server ends with this launcher, and is kept out of the terminal's group, so
            // that an interrupt reaches the command first and its clean-up still has a display.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != launcher) ::_exit(1);
            ::setpgid(0, 0);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::fcntl(writeEnd.get(), F_SETFD, 0);
            const std::string fd = std::to_string(writeEnd.get());
            // -noreset: by default the server starts over whenever its last client leaves,
            // and a program connecting meanwhile (the next start of a test) is refused.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", "-auth", authority.c_str(), static_cast<char*>(nullptr));
            std::fprintf(stderr, "with_x_server: cannot run Xvfb: %s\n", std::strerror(errno));
            ::_exit(127);
        }
        writeEnd.reset();
        display_ = readDisplay(readEnd.get(), log);
    }
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (waitForEnd(pid_, kStopTimeoutMs) == -1) {
            ::kill(pid_, SIGKILL);
            waitForEnd(pid_, kStopTimeoutMs);
        }
        pid_ = 0;
    }

private:
    // The display number the server writes, with a newline, once it accepts connections.
    std::string readDisplay(int fd, const fs::path& log) {
        std::string number;
        pollfd ready{fd, POLLIN, 0};
        while (true) {
            const int polled = ::poll(&ready, 1, kStartTimeoutMs);
            if (polled < 0 && errno == EINTR) {
                if (signalled) throw Failure("stopped by a signal before the X server was ready");
                continue;
            }
            if (polled == 0) failStart("Xvfb did not say its display within 60 seconds", log);
            char chunk[16];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) failStart("Xvfb ended before it accepted connections", log);
            number.append(chunk, static_cast<std::size_t>(got));
            const auto end = number.find('\n');
            if (end != std::string::npos) {
                number.resize(end);
                break;
            }
        }
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            failStart("Xvfb said something other than a display number: " + number, log);
        }
        return ":" + number;
    }

    [[noreturn]] void failStart(const std::string& what, const fs::path& log) {
        stop();
        std::string output;
        if (std::FILE* in = std::fopen(log.c_str(), "r")) {
            char chunk[4096];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) output.append(chunk, got);
            std::fclose(in);
        }
        throw Failure(what + (output.empty() ? "" : "; its output:\n" + output));
    }

    pid_t pid_ = 0;
    std::string display_;
};

// Runs the command in a process group of its own with the display; answers its status.
int runCommand(char** command, const std::string& display, const fs::path& authority) {
    const pid_t pid = ::fork();
    if (pid < 0) throw Failure(withReason("cannot start " + std::string(command[0])));
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("XAUTHORITY", authority.c_str(), 1);
        // Run from a Wayland desktop, GTK would open the test's windows there instead.
        ::unsetenv("WAYLAND_DISPLAY");
        // The server has no graphics card, and OpenGL on it is Mesa's software rasterizer:
        // WebKit draws its layers on the CPU instead, and Mesa draws in the caller's thread
        // rather than in one thread a core. A window then costs about half the processor
        // time, which tests side by side share. Set by the caller, they are kept.
        ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
        ::setenv("LP_NUM_THREADS", "0", 0);
        ::execvp(command[0], command);
        std::fprintf(stderr, "with_x_server: cannot run %s: %s\n", command[0], std::strerror(errno));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    commandGroup = pid;
    if (signalled) ::kill(-pid, signalled);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw Failure(withReason("cannot wait for " + std::string(command[0])));
    }
    // Whatever the command left behind (a program it started and did not end) would keep
    // the test's output open: it ends before its display goes.
    ::kill(-pid, SIGTERM);
    commandGroup = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int usage() {
    std::cerr << "usage: with_x_server [--screen WIDTHxHEIGHTxDEPTH] [--] COMMAND [ARGUMENT...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen = kDefaultScreen;
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        if (option != "--screen" || first + 1 >= argc) return usage();
        screen = argv[first + 1];
        first += 2;
    }
    if (first >= argc) return usage();
    catchEndingSignals();
    try {
        const RunFolder folder;
        const fs::path authority = folder.path() / "Xauthority";
        writeAuthority(authority);
        XServer server(screen, authority, folder.path() / "Xvfb.log");
        if (signalled) return 128 + signalled;
        const int status = runCommand(argv + first, server.display(), authority);
        server.stop();
        return status;
    } catch (const Failure& failure) {
        std::cerr << "with_x_server: " << failure.what() << '\n';
        return signalled ? 128 + signalled : 1;
    }
}
