#pragma once
// A refusal is an Error: the HTTP status it would be answered with (a number; the
// states of records and their texts are enums, core/enum_text.h) and a `detail` a
// person can read. The rules, the stores, the services and the media readers and
// document writers beneath them return Result<T> (Result<void> when there is nothing
// to give back) rather than throw or hand back a reason; a caller that puts a failure
// in its own words answers with its own Error around the `detail`. Outside this stay a
// full disk, thrown so that any write answers 507 (core/out_of_space.h), the body
// parser's own error and status (http/multipart.h), and write_file_atomically and
// write_docx, which give "" or the reason. api/ turns an Error into a Response in one
// place (api/respond.h).

#include <string>
#include <utility>
#include <variant>

namespace quorvel {

struct Error {
  int status = 500;
  std::string detail;
};

inline Error bad_request(std::string detail) { return {400, std::move(detail)}; }
inline Error not_found(std::string detail) { return {404, std::move(detail)}; }
inline Error conflict(std::string detail) { return {409, std::move(detail)}; }
// The disk (or the quota) is full: the client may free space and try again.
inline Error insufficient_storage(std::string detail) { return {507, std::move(detail)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

}  // namespace quorvel
