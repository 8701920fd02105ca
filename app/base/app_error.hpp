#pragma once
// The application's error value: a domain, a code and the sentence the user reads.

#include <stdexcept>
#include <string>

namespace gwpp {

inline constexpr const char* app_error_domain = "Glyphwick++";

class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message, std::string domain = app_error_domain,
                      int code = 1)
        : std::runtime_error(message), domain(std::move(domain)), code(code) {}

    std::string domain;
    int code;
};

inline AppError makeError(const std::string& message, std::string domain = app_error_domain) {
    return AppError(message, std::move(domain), 1);
}

} // namespace gwpp
