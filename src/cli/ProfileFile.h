#pragma once

#include "device/Registers.h"
#include "files/AtomicFile.h"
#include "line/Failure.h"
#include "unit/ReadPlan.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// A unit's settings as register words: what profile save writes to a file
// and profile apply copies to another unit. The hardware ID only says where
// the profile came from; it cannot be written.
struct Profile {
    std::uint16_t hardwareId = 0;
    std::uint16_t station = 1;
    std::uint16_t baudCode = 5;
    std::uint16_t parityCode = 0;
    std::uint16_t stopBitsCode = 0;
    std::array<std::uint16_t, kChannelCount> offsets {};
    std::array<std::uint16_t, kChannelCount> bValues {};

    friend bool operator==(const Profile&, const Profile&) = default;
};

// The blocks a profile is read from.
std::vector<Block> ProfileBlocks();
// The profile in words read from a unit; nullopt when a block is missing.
std::optional<Profile> ProfileOf(const BlockWords& words);

// The file's JSON: "format": "tk47m-profile", "version": 1, and the keys and
// values of tk47m read --json (offsets in °C, baud in bit/s, parity by
// name, stop bits as 1, 1.5 or 2).
QJsonObject ProfileJson(const Profile& profile);
// Any key missing or unknown, a value the unit could not hold (checked as
// tk47m write checks it) or a later version is a usage error naming the key.
Result<Profile> ProfileFromJson(const QJsonObject& object);
// The file's text; a key given twice is an error too, not the last one won.
Result<Profile> ProfileFromText(const QByteArray& text);

// From a regular file or a pipe ("-": the standard input), at most 1 MiB.
Result<Profile> LoadProfile(const QString& file);
// Into an opened output file, which it commits; failures are OutputFailed.
std::optional<Failure> SaveProfile(AtomicFile& out, const Profile& profile);
std::optional<Failure> SaveProfile(const QString& file, const Profile& profile);

// One setting that differs between a unit and a profile.
struct Difference {
    Block block = Block::Station;
    int channel = 0; // 1 to 8 for offsets and B values, else 0
    std::uint16_t unit = 0;
    std::uint16_t file = 0;
};

// The writable settings that differ, in the order apply writes them:
// offsets, B values, parity, stop bits, station, baud.
std::vector<Difference> Differences(const Profile& unit, const Profile& file);
