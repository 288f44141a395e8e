// Errors as values: a message plus the error it wraps, and a small result type around them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qv {

class Error {
public:
    // What a caller may act on beyond the text. `connection`: the peer could not be reached or stopped answering
    // (refused, name not found, TLS, a stalled or broken connection), so trying more of the same peer now is futile.
    enum class Kind { other, connection };

    explicit Error(std::string message, Kind kind = Kind::other) : message_(std::move(message)), kind_(kind) {}
    // An answer with an error status: what the peer said, as opposed to a failure to hear it.
    static Error answered(std::string message, int status) {
        Error error(std::move(message));
        error.status_ = status;
        return error;
    }

    // The whole text, including the texts of every wrapped cause.
    const std::string& message() const { return message_; }
    // The error this one wraps, or null when it is the original failure.
    const Error* cause() const { return cause_.get(); }
    // Wrapping keeps the kind of the cause.
    Kind kind() const { return kind_; }
    // The HTTP status of the answer that failed the operation; 0 when no answer said so. Wrapping keeps it.
    int status() const { return status_; }

    // "context: <cause text>", keeping the cause attached.
    friend Error wrap(std::string_view context, Error cause);

private:
    std::string message_;
    Kind kind_ = Kind::other;
    int status_ = 0;
    std::shared_ptr<const Error> cause_;
};

inline Error wrap(std::string_view context, Error cause) {
    Error wrapped(std::string(context) + ": " + cause.message(), cause.kind());
    wrapped.status_ = cause.status_;
    wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
    return wrapped;
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace qv
