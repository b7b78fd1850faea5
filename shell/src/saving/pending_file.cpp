/*
 * Carries a saved file from a reserved hidden name to its final one. Constructing a PendingFile
 * proves that the folder takes files and fixes path(); the content then comes from write() or from
 * an outside writer such as the PDF print. commit() or commitPdf() flushes and renames it, and
 * without a successful commit the destructor deletes it. Failures leave as SaveError, their text
 * chosen by the message functions here from a system error code or the free disk space.
 */
#include "saving/pending_file.h"

#include "glib_ownership.h"
#include "platform/files.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace belmora::saving {
namespace {

using GFilePtr = GObjectPtr<GFile>;
using GFileInfoPtr = GObjectPtr<GFileInfo>;

constexpr std::string_view kTemporaryPrefix = ".belmora-";
constexpr std::string_view kTemporarySuffix = ".part";
// Below this much free space a failed write is put down to a full disk.
constexpr guint64 kNearlyFull = 4 * 1024 * 1024;

std::string joined(const std::string& folder, const std::string& name) {
    const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    return path.get();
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
    // Only the last 1024 bytes are searched: a 5000-byte file is read from offset 3976, a 300-byte
    // one from 0.
    const std::streamoff tailSize = std::min<std::streamoff>(size, 1024);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    file.seekg(size - tailSize);
    if (!file.read(tail.data(), tailSize)) return false;
    return tail.find("%%EOF") != std::string::npos;
}

// Writes the file's data through to the disk: a full disk may first show here.
void flushToDisk(const std::string& path, const std::string& folder) {
    // The writer's own handle is not at hand here, so the file is opened again by path; the one
    // check at the end covers both the open and the flush.
    std::error_code error;
    platform::File file = platform::openFile(path, platform::Access::read, error);
    if (file) file.flushToDisk(error);
    if (error) throw SaveError(folderFailureMessage(error, folder));
}

}  // namespace

std::string errorText(const std::error_code& error) {
    // Generic category values are errno numbers, which g_strerror takes; other categories number
    // their errors differently and word them themselves.
    return error.category() == std::generic_category() ? g_strerror(error.value()) : error.message();
}

std::string folderFailureMessage(const std::error_code& error, const std::string& folder) {
    // Comparing with std::errc matches by meaning, so codes of the system category are recognised
    // as well as generic ones.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return "保存先のフォルダが見つかりません: " + folder;
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system) {
        return "保存先のフォルダに書き込めません: " + folder;
    }
    if (error == std::errc::no_space_on_device) return "ディスクの空き容量が足りません: " + folder;
    return "保存先のフォルダにファイルを作れません: " + folder + "（" + errorText(error) + "）";
}

void checkWritableFolder(const std::string& folder) {
    // Reserving a temporary name makes (and removes) a file there.
    const PendingFile probe(folder);
}

bool folderHolds(const std::string& folder, const std::string& name) {
    GStatBuf status;
    // lstat does not follow links, so a link whose target is gone still counts as a taken name. A
    // lookup that fails for whatever reason answers false.
    return g_lstat(joined(folder, name).c_str(), &status) == 0;
}

std::string writeFailureMessage(const std::string& folder, const std::string& detail) {
    const GFilePtr file(g_file_new_for_path(folder.c_str()));
    const GFileInfoPtr info(
        g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr));
    // A missing attribute would read as 0 and pass for a full disk, hence the check first. With 3
    // MiB free the full-disk message is given, with 5 MiB `detail`.
    if (info && g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) &&
        g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) < kNearlyFull) {
        return folderFailureMessage(std::make_error_code(std::errc::no_space_on_device), folder);
    }
    return detail;
}

PendingFile::PendingFile(std::string folder) : folder_(std::move(folder)) {
    std::error_code error;
    const std::filesystem::path reserved =
        platform::createUniqueFile(folder_, kTemporaryPrefix, kTemporarySuffix, error);
    if (error) throw SaveError(folderFailureMessage(error, folder_));
    // The writer makes the file afresh under the reserved name.
    platform::removeFile(reserved, error);
    path_ = reserved.string();
}

PendingFile::~PendingFile() {
    std::error_code ignored;
    // Also runs after a commit that threw, and when no file was ever made under the name, so a
    // failed removal is ignored.
    if (!committed_) platform::removeFile(path_, ignored);
}

void PendingFile::write(std::string_view data) {
    std::error_code error;
    platform::File file = platform::createNewFile(path_, error);
    if (file) file.writeAll(data, error);
    if (error) throw SaveError(folderFailureMessage(error, folder_));
}

std::string PendingFile::commitPdf(const std::string& name, bool replace) {
    // Checked before any rename, so a print cut short leaves an existing file of that name
    // untouched.
    if (!wholePdf(path_)) {
        throw SaveError(writeFailureMessage(folder_, "PDFが最後まで書き込まれませんでした: " + name));
    }
    return commit(name, replace);
}

std::string PendingFile::commit(const std::string& name, bool replace) {
    // Must precede the rename: otherwise a power cut could leave the final name on a file whose
    // data never reached the disk.
    flushToDisk(path_, folder_);
    const std::string target = joined(folder_, name);
    std::error_code error;
    platform::renameFile(path_, target, replace, error);
    if (error == std::errc::file_exists) throw SaveError("同じ名前のファイルが既にあります: " + name);
    if (error) throw SaveError("ファイルに名前を付けられませんでした: " + name + "（" + errorText(error) + "）");
    committed_ = true;
    // The rename is a change to the folder, so the folder needs a flush of its own to make the new
    // name last.
    platform::flushFolderToDisk(folder_);
    return target;
}

}  // namespace belmora::saving
