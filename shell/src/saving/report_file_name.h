// The names of the report PDFs the program saves:
//     YYYY年MM月_<会社名>_<事業場名>_月次点検報告書.pdf   (a month's report)
//     YYYY年_<会社名>_<事業場名>_年次点検報告書.pdf       (a year's annual report)
// The company and site names are the user's own text, so they are made safe here, in the
// shell, which owns every path: characters a file name cannot hold (on this system or on
// the Windows PCs the files are mailed to) become "_", and the name is shortened to what
// file systems accept (255 bytes of UTF-8) with ".pdf" kept. The result never holds a
// path separator and is never "." or "..": it can only name a file in the folder it is
// joined to. Platform-free; GLib only for its Unicode tables.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belmora::saving {

// The longest file name, in bytes, that common file systems take (ext4, Btrfs, XFS; NTFS
// and exFAT count 255 UTF-16 units, never fewer than the UTF-8 bytes).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// What one report's file is named after, as the page sends it: a month's report names
// its month, an annual report its year, never both.
struct ReportNameParts {
    std::string month;    // month key "YYYY-MM" of a month's report, else empty
    std::string company;  // the company's name as entered
    std::string site;     // the site's name as entered
    std::string year;     // four-digit year "YYYY" of an annual report, else empty
};

// "2026-07" as "2026年07月"; none for anything that is no month key.
std::optional<std::string> monthLabel(std::string_view monthKey);

// "2027" as "2027年"; none for anything that is not four digits from 1000 to 9999.
std::optional<std::string> yearLabel(std::string_view yearKey);

// A name entered by the user as a part of a file name: valid UTF-8 in composed form
// (NFC), spaces (also tabs, line breaks, the ideographic space) at either end removed,
// and every control, format or line-separating character and each of / \ : * ? " < > |
// replaced by "_".
std::string fileNamePart(std::string_view text);

// The report's file name; `number` above 1 marks a second file of the same name, as
// "<name> (2).pdf". The company and site parts are cut (at character boundaries, the
// longer first) so that the whole fits kMaxFileNameBytes. None when the report names
// neither a month key nor a year, or both.
std::optional<std::string> reportFileName(const ReportNameParts& parts, int number = 1);

// The report's own name, which its PDF file carries as its title: the words of the file
// name ("2026年07月_甲社_本社工場_月次点検報告書") from the names as entered (composed,
// spaces at the ends removed, control and format characters dropped), never cut and
// never numbered. None as for reportFileName.
std::optional<std::string> reportTitle(const ReportNameParts& parts);

// The file names of several reports saved into one folder.
struct NamePlan {
    std::vector<std::string> names;  // one per report, in order, no two alike
    std::vector<bool> numbered;      // the name got a number because it was taken
};

// Names every report: a report whose name another report of the list has taken already
// gets the next free number; with `avoid` set, so does one whose name `avoid` answers
// true for (a file of that name in the folder). Names are compared as a case-insensitive
// file system would compare them, so that no two of the files overwrite each other on a
// memory stick either. None when a report names no month or year, or when one finds no free
// number below 10,000.
std::optional<NamePlan> planReportFileNames(const std::vector<ReportNameParts>& reports,
                                            const std::function<bool(const std::string&)>& avoid = {});

}  // namespace belmora::saving
