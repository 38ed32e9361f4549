#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Walks "--flag value" and "--flag=value" command lines, one flag at a time.
class ArgList {
public:
    explicit ArgList(std::vector<std::string> args);

    // Moves to the next argument; false when there is none left. The flag is
    // the argument up to an '=', if any.
    bool Next();
    const std::string& Flag() const { return m_flag; }

    // The current flag's value: the text after '=' or else the next argument.
    std::optional<std::string> Value();

private:
    std::vector<std::string> m_args;
    std::size_t m_next = 0;
    std::string m_flag;
    std::optional<std::string> m_inlineValue;
};

// Whole decimal number within [low, high]; nullopt for anything else.
std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t low, std::int64_t high);

// Decimal number with optional sign and fraction; nullopt for anything else.
std::optional<double> ParseDecimal(std::string_view text);
