#include "saving/report_file_name.h"

#include "glib_ownership.h"

#include <glib.h>

#include <algorithm>
#include <set>

namespace belmora::saving {
namespace {

constexpr std::string_view kSeparator = "_";
constexpr std::string_view kMonthlyTitle = "月次点検報告書";
constexpr std::string_view kAnnualTitle = "年次点検報告書";
constexpr std::string_view kExtension = ".pdf";
// Characters Windows refuses in a file name; "/" is also the separator here.
constexpr std::string_view kRefused = "/\\:*?\"<>|";
// A folder holding this many files of one report's name is not numbered further.
constexpr int kMaxNumber = 9999;

// Characters that show nothing or break the line, in a file name and a title alike.
bool invisible(gunichar character) {
    switch (g_unichar_type(character)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
        case G_UNICODE_SURROGATE:
        case G_UNICODE_UNASSIGNED:
            return true;
        default:
            return false;
    }
}

bool refused(gunichar character) {
    if (character < 0x80 && kRefused.find(static_cast<char>(character)) != std::string_view::npos) return true;
    return invisible(character);
}

// Bytes that are not UTF-8 are replaced first, since the character walks below need valid text.
// Composing then turns a kana and its separate voicing mark into one character, which also saves
// bytes.
std::string composed(std::string_view text) {
    const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const GCharPtr normal(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFC));
    return normal ? normal.get() : valid.get();
}

// The longest start of `text` (valid UTF-8) of at most `bytes` bytes that ends at a
// character boundary.
std::string_view cutAt(std::string_view text, std::size_t bytes) {
    // With "あい" (6 bytes) and a limit of 4, the cut falls inside the second character and steps
    // back to byte 3, leaving "あ".
    if (text.size() <= bytes) return text;
    const char* start = text.data();
    const char* end = start + bytes;
    // A byte 10xxxxxx continues a character: step back to the character's first byte.
    while (end > start && (static_cast<unsigned char>(*end) & 0xC0) == 0x80) --end;
    return text.substr(0, static_cast<std::size_t>(end - start));
}

// Goes by Unicode's idea of a space, so the full-width space U+3000 is trimmed too.
std::string trimmedEnd(std::string_view text) {
    std::string result(text);
    while (!result.empty()) {
        const char* last = g_utf8_find_prev_char(result.data(), result.data() + result.size());
        if (last == nullptr || !g_unichar_isspace(g_utf8_get_char(last))) break;
        result.resize(static_cast<std::size_t>(last - result.data()));
    }
    return result;
}

// Cuts the two names to `room` bytes together: each keeps up to half, and what the
// shorter one leaves goes to the longer.
void fitNames(std::string& company, std::string& site, std::size_t room) {
    // With room 100, a company of 80 and a site of 30 bytes, the site fits its half and the
    // company gets 70. If both exceed 50, each gets 50.
    if (company.size() + site.size() <= room) return;
    const std::size_t half = room / 2;
    std::size_t companyRoom = half;
    if (company.size() <= half) {
        companyRoom = company.size();
    } else if (site.size() <= room - half) {
        companyRoom = room - site.size();
    }
    company = trimmedEnd(cutAt(company, std::min(company.size(), companyRoom)));
    // Counted from the company's length after its cut, so bytes lost there to a character boundary
    // or trimming go to the site.
    site = trimmedEnd(cutAt(site, room - company.size()));
}

// The key under which a case-insensitive file system would find the name.
std::string comparisonKey(const std::string& name) {
    // "Report" and "REPORT" get one key. Composing again after folding gives equal texts equal
    // bytes.
    const GCharPtr folded(g_utf8_casefold(name.c_str(), -1));
    const GCharPtr normal(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFC));
    return normal ? normal.get() : folded.get();
}

bool digits(std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> monthLabel(std::string_view monthKey) {
    if (monthKey.size() != 7 || monthKey[4] != '-' || !digits(monthKey.substr(0, 4)) || !digits(monthKey.substr(5))) {
        return std::nullopt;
    }
    const int month = (monthKey[5] - '0') * 10 + (monthKey[6] - '0');
    if (month < 1 || month > 12) return std::nullopt;
    return std::string(monthKey.substr(0, 4)) + "年" + std::string(monthKey.substr(5)) + "月";
}

std::optional<std::string> yearLabel(std::string_view yearKey) {
    if (yearKey.size() != 4 || !digits(yearKey) || yearKey[0] == '0') return std::nullopt;
    return std::string(yearKey) + "年";
}

namespace {

// The period a report's name begins with and the kind of report it ends with.
struct Period {
    std::string label;
    std::string_view title;
};

std::optional<Period> periodOf(const ReportNameParts& parts) {
    if (!parts.month.empty() && !parts.year.empty()) return std::nullopt;
    if (parts.year.empty()) {
        auto month = monthLabel(parts.month);
        if (!month) return std::nullopt;
        return Period{std::move(*month), kMonthlyTitle};
    }
    auto year = yearLabel(parts.year);
    if (!year) return std::nullopt;
    return Period{std::move(*year), kAnnualTitle};
}

// The text composed, without spaces at either end, each character `replaced` answers
// true for written as `replacement`.
std::string cleaned(std::string_view text, bool (*replaced)(gunichar), std::string_view replacement) {
    const std::string whole = composed(text);
    const char* start = whole.c_str();
    while (*start != '\0' && g_unichar_isspace(g_utf8_get_char(start))) start = g_utf8_next_char(start);
    const std::string source = trimmedEnd(start);
    std::string part;
    part.reserve(source.size());
    for (const char* at = source.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
        if (replaced(g_utf8_get_char(at))) {
            part += replacement;
        } else {
            part.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
        }
    }
    return part;
}

}  // namespace

std::string fileNamePart(std::string_view text) {
    return cleaned(text, refused, kSeparator);
}

std::optional<std::string> reportFileName(const ReportNameParts& parts, int number) {
    const auto period = periodOf(parts);
    if (!period) return std::nullopt;
    const std::string numberText = number > 1 ? " (" + std::to_string(number) + ")" : "";
    const std::size_t fixed =
        period->label.size() + 3 * kSeparator.size() + period->title.size() + numberText.size() + kExtension.size();
    std::string company = fileNamePart(parts.company);
    std::string site = fileNamePart(parts.site);
    fitNames(company, site, kMaxFileNameBytes - fixed);
    std::string name = period->label;
    for (const std::string_view piece : {kSeparator, std::string_view(company), kSeparator, std::string_view(site),
                                         kSeparator, period->title, std::string_view(numberText), kExtension}) {
        name += piece;
    }
    return name;
}

std::optional<std::string> reportTitle(const ReportNameParts& parts) {
    const auto period = periodOf(parts);
    if (!period) return std::nullopt;
    std::string title = period->label;
    for (const std::string& piece : {cleaned(parts.company, invisible, ""), cleaned(parts.site, invisible, "")}) {
        title += kSeparator;
        title += piece;
    }
    title += kSeparator;
    title += period->title;
    return title;
}

std::optional<NamePlan> planReportFileNames(const std::vector<ReportNameParts>& reports,
                                            const std::function<bool(const std::string&)>& avoid) {
    NamePlan plan;
    // Holds comparison keys, not names, so two reports differing just in letter case do not end up
    // on one file.
    std::set<std::string> taken;
    for (const ReportNameParts& report : reports) {
        bool named = false;
        for (int number = 1; !named && number <= kMaxNumber; ++number) {
            auto name = reportFileName(report, number);
            if (!name) return std::nullopt;
            // Two reports with the same month, company and site come out as the plain name and the
            // one with " (2)". `avoid` may be empty, and it gets the name itself, not its key.
            if (taken.contains(comparisonKey(*name)) || (avoid && avoid(*name))) continue;
            taken.insert(comparisonKey(*name));
            plan.names.push_back(std::move(*name));
            // Stays in step with `names`: one entry per report, in the order given.
            plan.numbered.push_back(number > 1);
            named = true;
        }
        // One report without a free number, like one with a bad month above, gives up the whole
        // plan, so the caller never gets a partial one.
        if (!named) return std::nullopt;
    }
    return plan;
}

}  // namespace belmora::saving
