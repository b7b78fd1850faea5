/*
 * Sorts each download into refused, taken by another part, or this object's own export, and turns
 * the events that follow into one report for the page. decide() must come first: it sets the flag
 * without which failed() and finished() do nothing.
 */
#include "saving/export_download.h"

#include "config.h"

#include <iostream>

namespace belmora::saving {

ExportDownload::Decision ExportDownload::decide(std::string_view source, const std::string& suggestedName,
                                                const std::function<bool()>& take,
                                                const std::string& testDestinationUri) {
    // Only files the application's own pages make are saved.
    if (!isApplicationBlobAddress(source)) {
        std::cerr << "belmora-trial: refused a download from " << (source.empty() ? "(no address)" : source) << '\n';
        return Refuse{};
    }
    // The order matters: `take` is asked only about a download of the application's own, and one
    // it accepts leaves mine_ false, so finished() reports nothing.
    if (take && take()) return Taken{};
    mine_ = true;
    if (!testDestinationUri.empty()) return SaveTo{testDestinationUri};
    return AskUser{suggestedName};
}

void ExportDownload::chosen(const std::optional<std::string>& uri) {
    if (!uri) cancelled_ = true;
}

void ExportDownload::failed(bool cancelledByUser, const std::string& message) {
    if (!mine_) return;
    failed_ = true;
    if (cancelledByUser) {
        cancelled_ = true;
        return;
    }
    message_ = message;
    std::cerr << "belmora-trial: the export was not saved: " << message << '\n';
}

std::optional<ExportDownload::Report> ExportDownload::finished(const std::string& savedPath) const {
    if (!mine_) return std::nullopt;
    // Cancellation is tested first because a cancel by the user sets failed_ as well.
    if (cancelled_) return Report{"cancelled", message_};
    if (failed_) return Report{"failed", message_};
    return Report{"saved", savedPath};
}

}  // namespace belmora::saving
