/*
 * Turns policy text into an ordered list of directives and back. Parsing sends each name through
 * the same find-or-append lookup that callers use, so a repeated directive gathers its sources at
 * the place where the name first stood. Writing follows that order and does not change the
 * sources.
 */
#include "serving/content_security_policy.h"

#include <algorithm>
#include <sstream>

namespace belmora::serving {

ContentSecurityPolicy ContentSecurityPolicy::parse(std::string_view text) {
    ContentSecurityPolicy policy;
    std::size_t start = 0;
    // A last piece without ';' has end == size, so start becomes size + 1 and the loop ends. Text
    // that ends in ';' gives one more, empty piece, which has no name and is dropped.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::istringstream words{std::string(text.substr(start, end - start))};
        std::string name;
        if (words >> name) {
            auto& sources = policy.directive(name);
            for (std::string source; words >> source;) sources.push_back(source);
        }
        start = end + 1;
    }
    return policy;
}

// The reference points into the vector: adding another directive may invalidate it.
std::vector<std::string>& ContentSecurityPolicy::directive(std::string_view name) {
    const auto it =
        std::find_if(directives_.begin(), directives_.end(), [name](const auto& entry) { return entry.first == name; });
    if (it != directives_.end()) return it->second;
    return directives_.emplace_back(std::string(name), std::vector<std::string>{}).second;
}

const std::vector<std::string>* ContentSecurityPolicy::find(std::string_view name) const {
    const auto it =
        std::find_if(directives_.begin(), directives_.end(), [name](const auto& entry) { return entry.first == name; });
    return it == directives_.end() ? nullptr : &it->second;
}

std::string ContentSecurityPolicy::serialize() const {
    std::string text;
    for (const auto& [name, sources] : directives_) {
        if (!text.empty()) text += "; ";
        text += name;
        for (const std::string& source : sources) text += " " + source;
    }
    return text;
}

}  // namespace belmora::serving
