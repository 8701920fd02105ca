#pragma once
// A URI opener that records what it was asked to open and answers as told.

#include "platform/uri_opener.hpp"

#include <cctype>
#include <vector>

namespace gwpp::headless {

class RecordingUriOpener final : public platform::UriOpener {
public:
    // Scheme characters up to the first ':', as RFC 3986 has them; no white space anywhere.
    std::optional<std::string> schemeOf(const std::string& uri) const override {
        const auto colon = uri.find(':');
        if (colon == std::string::npos || colon == 0 || !std::isalpha((unsigned char)uri[0]))
            return std::nullopt;
        std::string scheme;
        for (std::size_t i = 0; i < colon; ++i) {
            const unsigned char c = uri[i];
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
            scheme += char(std::tolower(c));
        }
        for (const unsigned char c : uri)
            if (std::isspace(c)) return std::nullopt;
        return scheme;
    }
    bool open(const std::string& uri, platform::Window* parent) override {
        opened.push_back(uri);
        parents.push_back(parent);
        return answer;
    }

    std::vector<std::string> opened;
    std::vector<platform::Window*> parents;
    bool answer = true;
};

} // namespace gwpp::headless
