#pragma once
// A small result type for the engine: a value or an error with a kind and a message that names
// the file, block or command concerned. Exceptions never cross the engine's surface.

#include <string>
#include <utility>
#include <variant>

namespace quillmere {

enum class ErrorKind {
    InvalidInput,  // a caller or a file gave something the engine cannot use
    InvalidMedium, // the disc is not what the operation needs
    DriveSense,    // the drive answered with check condition
    Transport,     // the command did not reach the drive or no answer came back
    Io,            // a local file could not be read or written
    Cancelled,     // the user or the caller stopped the job
    Internal,      // a broken invariant of our own
};

const char* ErrorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::Internal;
    std::string message;
};

inline Error MakeError(ErrorKind kind, std::string message)
{
    return Error{kind, std::move(message)};
}

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & { return std::get<0>(m_state); }
    const T& Value() const& { return std::get<0>(m_state); }
    T&& Value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    const Error& GetError() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}

    bool Ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error& GetError() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

using Status = Result<void>;

} // namespace quillmere
