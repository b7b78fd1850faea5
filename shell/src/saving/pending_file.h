// Files the program saves (the report PDFs, the backups of the store): written under a temporary
// name in the folder they belong to and renamed into place once whole, so that no
// half-written file is ever left under a final name. The messages of SaveError are the
// user's (Japanese), shown by the page. Platform-free: GLib, the C++ library and platform/.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace belmora::saving {

struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws SaveError, saying why, when no file can be made in `folder`.
void checkWritableFolder(const std::string& folder);

// Whether `folder` holds anything (a file, a folder, a link) named `name`.
bool folderHolds(const std::string& folder, const std::string& name);

// Why writing into `folder` failed, as the user reads it: a full disk when it is nearly
// full, else `detail`.
std::string writeFailureMessage(const std::string& folder, const std::string& detail);

// Why a file could not be made in `folder`, from the system's answer, as the user reads it.
std::string folderFailureMessage(const std::error_code& error, const std::string& folder);

// The system's reason in the user's language (GLib's wording of the error).
std::string errorText(const std::error_code& error);

class PendingFile {
public:
    // Reserves a temporary name in `folder` (a hidden ".belmora-XXXXXX.part", unique in
    // the folder); throws SaveError when the folder takes no file. The writer creates the
    // file under path().
    explicit PendingFile(std::string folder);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }

    // Makes the temporary file (mode 0600) holding exactly `data`; throws SaveError.
    void write(std::string_view data);

    // Writes the temporary file through to the disk and renames it to `name` in the
    // folder, replacing a file of that name only when `replace` is set. Answers the
    // file's final path; throws SaveError.
    std::string commit(const std::string& name, bool replace);
    // As commit, once the temporary file is checked to be a whole PDF.
    std::string commitPdf(const std::string& name, bool replace);

private:
    std::string folder_;
    std::string path_;
    bool committed_ = false;
};

}  // namespace belmora::saving
