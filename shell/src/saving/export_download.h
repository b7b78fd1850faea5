// A download the pages start, as a state machine free of any window system or web engine:
// the data page's export file, which goes where the user chooses (the save dialog) and
// whose outcome the page is told; a backup's file, which the backups take; or a download
// of anything but the application's own pages, which is refused. The host keeps one per
// download and carries out its decisions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace belmora::saving {

class ExportDownload {
public:
    struct Refuse {};
    // Another part of the program (the backups) has taken it: nothing more to do here.
    struct Taken {};
    // Write it to `uri` (replacing a file there: the dialog has asked, or a test named it).
    struct SaveTo {
        std::string uri;
    };
    // Ask the user where with the save dialog, suggesting `name`; then tell chosen().
    struct AskUser {
        std::string name;
    };
    using Decision = std::variant<Refuse, Taken, SaveTo, AskUser>;

    // Where the download from `source` goes: nowhere unless it comes from the pages; to
    // whoever `take` answers true for it (asked only then); else to `testDestinationUri`,
    // when set, instead of the dialog (tests under automation).
    Decision decide(std::string_view source, const std::string& suggestedName, const std::function<bool()>& take,
                    const std::string& testDestinationUri);
    // The dialog's answer: the chosen file's address, or none when cancelled (the
    // download is then to be cancelled).
    void chosen(const std::optional<std::string>& uri);
    // The download failed (`finished` follows): cancelled by the user, or for `message`.
    void failed(bool cancelledByUser, const std::string& message);

    // What the data page is told once the download has ended: `outcome` "saved" (`message`:
    // the saved file's path), "cancelled" or "failed" (`message`: why).
    struct Report {
        std::string outcome;
        std::string message;
    };
    // None for a download that was refused or taken.
    std::optional<Report> finished(const std::string& savedPath) const;

private:
    bool mine_ = false;  // an export of the data page
    bool failed_ = false;
    bool cancelled_ = false;
    std::string message_;
};

}  // namespace belmora::saving
