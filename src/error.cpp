/*
 * Builds each kind of AppError and formats the one text the page sees: Io errors show their text
 * alone, and the other kinds add a fixed prefix.
 */
#include "error.hpp"

#include <cstring>

namespace quillary {

// When strerrordesc_np has no description it returns null, and the text becomes "Unknown error N"
// instead.
std::string os_error_description(int errnum) {
  // strerrordesc_np is thread-safe and ignores the locale, so the page always
  // gets the same English text.
  if (const char* text = strerrordesc_np(errnum)) {
    return text;
  }
  return "Unknown error " + std::to_string(errnum);
}

AppError AppError::io(int errnum) {
  // Errno 2 gives "No such file or directory (os error 2)"; the number is also kept for
  // os_error().
  return {Kind::Io, os_error_description(errnum) + " (os error " + std::to_string(errnum) + ")",
          errnum};
}

AppError AppError::io_message(std::string message) { return {Kind::Io, std::move(message)}; }

AppError AppError::shell(std::string text) { return {Kind::Shell, std::move(text)}; }

AppError AppError::command(std::string text) { return {Kind::Command, std::move(text)}; }

AppError AppError::process_not_found(std::string run_id) {
  return {Kind::ProcessNotFound, std::move(run_id)};
}

AppError AppError::config(std::string text) { return {Kind::Config, std::move(text)}; }

std::string AppError::message() const {
  switch (kind_) {
    case Kind::Io:
      return text_;
    case Kind::Shell:
      return "Window shell error: " + text_;
    case Kind::Command:
      return "Command failed: " + text_;
    case Kind::ProcessNotFound:
      return "Process not found for run_id: " + text_;
    case Kind::Config:
      return "Configuration error: " + text_;
  }
  // Reached only for a Kind value outside the enumerators.
  return text_;
}

}  // namespace quillary
