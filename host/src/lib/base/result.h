// Errors as values where they cross a seam: a value or one human-readable text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace pellory {

// What a caller may branch on; the text tells a person the rest.
enum class ErrorKind {
  Other,
  TooLarge,  // more than the program takes on (pixels, bytes)
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Other;
};

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).text; }
  ErrorKind error_kind() const { return std::get<1>(v_).kind; }

 private:
  std::variant<T, Error> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : ok_(false), error_(std::move(error.text)) {}  // NOLINT
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

}  // namespace pellory
