/*
 * Turns the settings of a line of transmitters into text and back, and keeps that text on disk.
 * Loading runs from LoadState through ParseState, which goes line by line, to ParseUnit and
 * FieldValues; on the way back up the error gains the line number and then the file name. Saving
 * sends the text of FormatState into a temporary file that then takes the place of the real one.
 * ApplyState is a separate step that lays loaded settings over the setups. FormatState and kFields
 * have to agree on keys and value counts, or a saved file cannot be loaded again.
 */
#include "StateFile.h"

#include "DecimalText.h"
#include "LineMode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// ParseState compares this character for character, so changing it makes files saved earlier
// unreadable.
constexpr std::string_view kHeader = "tk47m-sim state 1";

// One key=value field of a unit line, with the values the device would take
// for it when written.
struct Field {
    std::string_view key;
    std::int64_t low;
    std::int64_t high;
    std::size_t count; // values, comma-separated
};

// ParseUnit demands each key listed here. A key added here must also be written by FormatState and
// copied at the end of ParseUnit.
constexpr Field kFields[] = {
    {"station", 1, 247, 1},
    {"baud", kFirstBaudCode, kLastBaudCode, 1},
    {"stop", 0, 2, 1},
    {"parity", 0, 2, 1},
    {"offsets", -32768, 32767, kChannels},
    {"b", 0, 65535, kChannels},
};

template <typename T, std::size_t N>
std::string Joined(const std::array<T, N>& values)
{
    std::string text;
    // Appended piece by piece: "," + to_string(...) trips GCC 12's -Wrestrict.
    for (const T value : values) {
        // to_string never gives an empty text, so an empty string here means the first value: 1
        // and 2 become "1,2".
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

// Keeps empty parts: "1," gives two parts and an empty text gives one, so FieldValues sees a stray
// comma as a value too many. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The values of one field, all within its range; nullopt with error otherwise.
std::optional<std::vector<std::int64_t>> FieldValues(const Field& field, std::string_view text, std::string& error)
{
    const auto parts = Split(text, ',');
    std::vector<std::int64_t> values;
    for (const std::string_view part : parts) {
        const auto value = ParseWhole(part, field.low, field.high);
        if (!value)
            break;
        values.push_back(*value);
    }
    // Both counts are needed. A bad value ends the loop early, so values falls short; nine parts
    // whose ninth is bad still leave eight good values, and only parts.size() shows the excess.
    if (parts.size() == field.count && values.size() == field.count)
        return values;
    error = std::string(field.key) + " wants "
        + (field.count == 1 ? "a whole number" : std::to_string(field.count) + " whole numbers, comma-separated,")
        + " from " + std::to_string(field.low) + " to " + std::to_string(field.high);
    return std::nullopt;
}

// A unit line: every field exactly once, in any order.
std::optional<TransmitterSettings> ParseUnit(std::string_view line, std::string& error)
{
    // The keys view the literals in kFields, not the local word, so they stay valid as word is
    // overwritten.
    std::map<std::string_view, std::vector<std::int64_t>> fields;
    std::istringstream words {std::string(line)};
    std::string word;
    while (words >> word) {
        const auto equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const auto* field = std::find_if(std::begin(kFields), std::end(kFields), [&key](const Field& f) { return f.key == key; });
        // A bare "baud" has no '=' yet its key matches a field, so npos needs its own test; it
        // would also make equals + 1 wrap to 0 below.
        if (equals == std::string::npos || field == std::end(kFields)) {
            error = "unknown field \"" + word + "\"";
            return std::nullopt;
        }
        if (fields.contains(field->key)) {
            error = key + " given twice";
            return std::nullopt;
        }
        auto values = FieldValues(*field, std::string_view(word).substr(equals + 1), error);
        if (!values)
            return std::nullopt;
        fields.emplace(field->key, std::move(*values));
    }
    // Unknown and repeated keys were refused above, so this check leaves exactly one entry per
    // field and at() below finds its key.
    for (const Field& field : kFields) {
        if (!fields.contains(field.key)) {
            error = std::string(field.key) + " is missing";
            return std::nullopt;
        }
    }
    // FieldValues has already held these values to 0 to 65535 or less, so the cast loses nothing.
    // The offsets can be negative and are cast to a signed type instead.
    const auto word16 = [&fields](std::string_view key, std::size_t i = 0) {
        return static_cast<std::uint16_t>(fields.at(key)[i]);
    };
    TransmitterSettings unit;
    unit.station = word16("station");
    unit.baudCode = word16("baud");
    unit.stopCode = word16("stop");
    unit.parityCode = word16("parity");
    for (std::size_t ch = 0; ch < kChannels; ++ch) {
        unit.offsets[ch] = static_cast<std::int16_t>(fields.at("offsets")[ch]);
        unit.bValues[ch] = word16("b", ch);
    }
    return unit;
}

} // namespace

std::string FormatState(const std::vector<TransmitterSettings>& units)
{
    std::string text = std::string(kHeader) + "\n";
    for (const TransmitterSettings& unit : units) {
        text += "station=" + std::to_string(unit.station) + " baud=" + std::to_string(unit.baudCode)
            + " stop=" + std::to_string(unit.stopCode) + " parity=" + std::to_string(unit.parityCode)
            + " offsets=" + Joined(unit.offsets) + " b=" + Joined(unit.bValues) + "\n";
    }
    return text;
}

std::optional<std::vector<TransmitterSettings>> ParseState(std::string_view text, std::string& error)
{
    std::vector<TransmitterSettings> units;
    bool headerSeen = false;
    std::size_t number = 0;
    for (std::string_view line : Split(text, '\n')) {
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // what an editor shows.
        ++number;
        // Lets a file with CRLF line ends pass; otherwise the header comparison would fail on the
        // trailing '\r'.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        if (!headerSeen) {
            if (line != kHeader) {
                error = "line " + std::to_string(number) + ": not a tk47m-sim state file (it starts with \""
                    + std::string(kHeader) + "\")";
                return std::nullopt;
            }
            headerSeen = true;
            continue;
        }
        auto unit = ParseUnit(line, error);
        if (!unit) {
            // ParseUnit names only the field, so the position is put in front here.
            error.insert(0, "line " + std::to_string(number) + ": ");
            return std::nullopt;
        }
        units.push_back(*unit);
    }
    // A file without units is an error, so an empty list from LoadState can only mean that there
    // is no file.
    if (units.empty()) {
        error = headerSeen ? "it holds no unit" : "not a tk47m-sim state file (it is empty)";
        return std::nullopt;
    }
    return units;
}

std::optional<std::vector<TransmitterSettings>> LoadState(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // Tested ahead of ec and the stream, so that a missing file gives an empty list and not a read
    // error.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::vector<TransmitterSettings> {};
    std::ifstream in(file, std::ios::binary);
    // On Linux a folder can be opened for reading, so is_open() alone would not reveal it.
    if (ec || status.type() == std::filesystem::file_type::directory || !in.is_open()) {
        error = "state file " + file.string() + ": cannot be read"
            + (status.type() == std::filesystem::file_type::directory ? " (a folder)" : "");
        return std::nullopt;
    }
    const std::string text {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto units = ParseState(text, error);
    if (!units)
        error = "state file " + file.string() + ": " + error;
    return units;
}

bool SaveState(const std::filesystem::path& file, const std::vector<TransmitterSettings>& units, std::string& error)
{
    const auto fail = [&error, &file](int code) {
        error = "cannot save state to " + file.string() + ": " + std::strerror(code);
        return false;
    };
    // Beside the file, so that the rename stays within one file system.
    std::string temporary = file.string() + ".XXXXXX";
    // mkstemp replaces the X's in place with a unique name and creates the file, so temporary
    // holds the real name from here on.
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    const std::string text = FormatState(units);
    std::size_t written = 0;
    int code = 0;
    // write may take only part of the text, so each round goes on from what is already written. A
    // call interrupted by a signal is repeated; a count of 0 becomes EIO so that the loop ends.
    while (written < text.size() && code == 0) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count > 0)
            written += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            code = count == 0 ? EIO : errno;
    }
    // Closed even after a failed write, but the first error is the one kept. close can itself
    // report a write error, so it comes before the rename.
    if (close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && std::rename(temporary.c_str(), file.c_str()) != 0)
        code = errno;
    if (code != 0) {
        // The error code was saved before this call, which may change errno.
        unlink(temporary.c_str());
        return fail(code);
    }
    return true;
}

bool ApplyState(std::vector<TransmitterSetup>& units, const std::vector<TransmitterSettings>& kept, std::string& error)
{
    // Compared before anything is assigned, so units is unchanged when this returns false.
    if (kept.size() != units.size()) {
        error = "it holds " + std::to_string(kept.size()) + (kept.size() == 1 ? " unit" : " units") + ", --station lists "
            + std::to_string(units.size());
        return false;
    }
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i].settings = kept[i];
    return true;
}
