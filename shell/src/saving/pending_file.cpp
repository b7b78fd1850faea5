#include "saving/pending_file.h"

#include "glib_ownership.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace belmora::saving {
namespace {

using GFilePtr = GObjectPtr<GFile>;
using GFileInfoPtr = GObjectPtr<GFileInfo>;

constexpr const char* kTemporaryTemplate = ".belmora-XXXXXX.part";
// Below this much free space a failed write is put down to a full disk.
constexpr guint64 kNearlyFull = 4 * 1024 * 1024;

std::string joined(const std::string& folder, const std::string& name) {
    const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    return path.get();
}

std::string errnoMessage(int error, const std::string& folder) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "保存先のフォルダが見つかりません: " + folder;
        case EACCES:
        case EPERM:
        case EROFS:
            return "保存先のフォルダに書き込めません: " + folder;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "ディスクの空き容量が足りません: " + folder;
        default:
            return "保存先のフォルダにファイルを作れません: " + folder + "（" + g_strerror(error) + "）";
    }
}

// Whether the file begins as a PDF and ends with the end-of-file marker the PDF writer
// puts last: a file cut short by a full disk or a failed write lacks it.
bool wholePdf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string head(5, '\0');
    if (!file.read(head.data(), 5) || head != "%PDF-") return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    const std::streamoff tailSize = std::min<std::streamoff>(size, 1024);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    file.seekg(size - tailSize);
    if (!file.read(tail.data(), tailSize)) return false;
    return tail.find("%%EOF") != std::string::npos;
}

// Writes the file's data through to the disk: a full disk may first show here.
void flushToDisk(const std::string& path, const std::string& folder) {
    const int fd = g_open(path.c_str(), O_RDONLY, 0);
    if (fd < 0) throw SaveError(errnoMessage(errno, folder));
    const int flushed = g_fsync(fd);
    const int flushError = errno;
    g_close(fd, nullptr);
    if (flushed != 0) throw SaveError(errnoMessage(flushError, folder));
}

// The folder's entry of a renamed file reaches the disk as well.
void flushFolder(const std::string& folder) {
#ifdef G_OS_UNIX
    const int fd = g_open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return;
    g_fsync(fd);
    g_close(fd, nullptr);
#else
    (void)folder;
#endif
}

}  // namespace

std::string folderFailureMessage(int error, const std::string& folder) {
    return errnoMessage(error, folder);
}

void checkWritableFolder(const std::string& folder) {
    // Reserving a temporary name makes (and removes) a file there.
    const PendingFile probe(folder);
}

bool folderHolds(const std::string& folder, const std::string& name) {
    GStatBuf status;
    return g_lstat(joined(folder, name).c_str(), &status) == 0;
}

std::string writeFailureMessage(const std::string& folder, const std::string& detail) {
    const GFilePtr file(g_file_new_for_path(folder.c_str()));
    const GFileInfoPtr info(g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr));
    if (info && g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) &&
        g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) < kNearlyFull) {
        return errnoMessage(ENOSPC, folder);
    }
    return detail;
}

PendingFile::PendingFile(std::string folder) : folder_(std::move(folder)) {
    std::string name = joined(folder_, kTemporaryTemplate);
    const int fd = g_mkstemp_full(name.data(), O_RDWR, 0600);
    if (fd < 0) throw SaveError(errnoMessage(errno, folder_));
    g_close(fd, nullptr);
    // The writer makes the file afresh under the reserved name.
    g_unlink(name.c_str());
    path_ = std::move(name);
}

PendingFile::~PendingFile() {
    if (!committed_) g_unlink(path_.c_str());
}

void PendingFile::write(std::string_view data) {
    const int fd = g_open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw SaveError(errnoMessage(errno, folder_));
    std::size_t done = 0;
    int failure = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    g_close(fd, nullptr);
    if (failure != 0) throw SaveError(errnoMessage(failure, folder_));
}

std::string PendingFile::commitPdf(const std::string& name, bool replace) {
    if (!wholePdf(path_)) {
        throw SaveError(writeFailureMessage(folder_, "PDFが最後まで書き込まれませんでした: " + name));
    }
    return commit(name, replace);
}

std::string PendingFile::commit(const std::string& name, bool replace) {
    flushToDisk(path_, folder_);
    const std::string target = joined(folder_, name);
    const GFilePtr source(g_file_new_for_path(path_.c_str()));
    const GFilePtr destination(g_file_new_for_path(target.c_str()));
    ErrorHolder error;
    if (!g_file_move(source.get(), destination.get(), replace ? G_FILE_COPY_OVERWRITE : G_FILE_COPY_NONE, nullptr,
                     nullptr, nullptr, error.out())) {
        if (error.matches(G_IO_ERROR, G_IO_ERROR_EXISTS)) throw SaveError("同じ名前のファイルが既にあります: " + name);
        throw SaveError("ファイルに名前を付けられませんでした: " + name + "（" + error.message() + "）");
    }
    committed_ = true;
    flushFolder(folder_);
    return target;
}

}  // namespace belmora::saving
