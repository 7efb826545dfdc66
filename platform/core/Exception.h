// The program's error types. Engines, the model and the platform layers throw
// Exception with a message meant for the user; the application shows it in a
// box captioned "Error". EConvertError is raised for text that is not a number.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& message) : Exception(message) {}
};
