#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillary {

// The one error type of the native side. A failed command reaches the page as
// exactly `message()`, nothing else.
class AppError {
 public:
  enum class Kind { Io, Shell, Command, ProcessNotFound, Config };

  // An operating-system error by number: "<description> (os error N)".
  static AppError io(int errnum);
  // An operating-system failure that carries a message of its own instead of
  // a number (a short write, for instance): the message alone.
  static AppError io_message(std::string message);
  static AppError shell(std::string text);
  static AppError command(std::string text);
  static AppError process_not_found(std::string run_id);
  static AppError config(std::string text);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] std::string message() const;
  // The error number of an `Io` error that came from one.
  [[nodiscard]] std::optional<int> os_error() const { return os_error_; }

 private:
  AppError(Kind kind, std::string text, std::optional<int> os_error = std::nullopt)
      : kind_(kind), text_(std::move(text)), os_error_(os_error) {}

  Kind kind_;
  std::string text_;
  std::optional<int> os_error_;
};

// The system's own description of an error number, without the number.
std::string os_error_description(int errnum);

// A value or an AppError. Small on purpose: the few operations we need.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(AppError error)
      : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] const AppError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const AppError& error() const { return *error_; }

 private:
  std::optional<AppError> error_;
};

}  // namespace quillary
