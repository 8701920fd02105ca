#pragma once
// A value or one error: what the application's operations return across module borders.

#include "base/app_error.hpp"

#include <string>
#include <utility>
#include <variant>

namespace gwpp {

// The message is the user-visible sentence; domain and code say where it came from
// ("Glyphwick++ Text Encoding" 1 for codec failures, "POSIX" and errno for system calls).
struct Failure {
    std::string message;
    std::string domain = app_error_domain;
    int code = 1;
};

struct Done {};

template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(state_).message; }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// The value, or the failure thrown as an AppError (inside a module that reports by throwing).
template <typename T>
T valueOrThrow(Result<T> result) {
    if (!result) {
        const Failure& failure = result.failure();
        throw AppError(failure.message, failure.domain, failure.code);
    }
    return std::move(result).value();
}

inline Failure fail(std::string message) {
    return Failure{std::move(message)};
}

} // namespace gwpp
