#pragma once
// A long request text: a document to lock or unlock, a list of lines. Read in place it is a
// view into the request buffer, which is wiped when freed; read from a text the reader may
// not change, or set by hand, it is its own wiping copy.

#include "common/secret.hpp"

#include <string_view>

namespace gwpp {

class RequestText {
public:
    RequestText() = default;
    RequestText(std::string_view text) : own_(text) {}
    RequestText(const char* text) : own_(std::string_view(text)) {}

    static RequestText borrowed(std::string_view view) {
        RequestText text;
        text.view_ = view;
        text.borrowed_ = true;
        return text;
    }

    std::string_view view() const { return borrowed_ ? view_ : own_.view(); }
    operator std::string_view() const { return view(); }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }

    // Emptied and owned, for a reader that decodes into it.
    SecretString& own() {
        borrowed_ = false;
        view_ = {};
        own_.wipe();
        return own_;
    }

private:
    SecretString own_;
    std::string_view view_;
    bool borrowed_ = false;
};

} // namespace gwpp
