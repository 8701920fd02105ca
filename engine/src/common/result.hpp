/*
 * Wraps a two-way variant whose index tells the outcome. Both constructors convert implicitly, so
 * a function can return a plain value or the Failure made by fail(), and the caller tests ok()
 * before it reads either side.
 */
#pragma once
// A value or one error sentence: what every engine operation returns across module borders.

#include <string>
#include <utility>
#include <variant>

namespace gwpp {

struct Failure {
    std::string sentence;
};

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

    // Throws std::bad_variant_access when the result holds a value, just as value() does when it
    // holds a failure.
    const std::string& error() const { return std::get<1>(state_).sentence; }
    Failure failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

inline Failure fail(std::string sentence) { return Failure{std::move(sentence)}; }

} // namespace gwpp
