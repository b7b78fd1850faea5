// A content security policy as an ordered map from directive name to its sources.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace belmora::serving {

class ContentSecurityPolicy {
public:
    // Reads "name source source; name source; ...". Empty directives are dropped.
    static ContentSecurityPolicy parse(std::string_view text);

    // The sources of a directive, created (empty, at the end) when missing.
    std::vector<std::string>& directive(std::string_view name);
    const std::vector<std::string>* find(std::string_view name) const;
    bool empty() const { return directives_.empty(); }

    std::string serialize() const;

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> directives_;
};

}  // namespace belmora::serving
