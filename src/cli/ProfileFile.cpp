/*
 * Converts a unit's settings between block words, a Profile and a JSON file, and finds where two
 * profiles differ. Loading runs from bounded bytes through ProfileFromText, which checks syntax
 * and duplicate keys, to ProfileFromJson, which checks every value; the first problem is returned
 * as a usage failure, so no half-filled profile gets out. Saving runs the other way and commits
 * the output only after a complete write. ProfileBlocks names the blocks for reading the unit, for
 * completeness and for the permitted keys, while the field-by-field code must be kept in step with
 * it by hand.
 */
#include "cli/ProfileFile.h"

#include "cli/WriteArguments.h"
#include "device/ValueEncoding.h"
#include "device/ValueFormat.h"
#include "files/BoundedInput.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <set>

namespace {

const QString kFormat = QStringLiteral("tk47m-profile");
constexpr int kVersion = 1;
// A profile is a few hundred bytes; this only stops a file that is not one.
constexpr qint64 kMostProfileBytes = qint64 {1024} * 1024;

QString Key(Block block)
{
    return QString::fromLatin1(BlockInfo(block).key);
}

// The message starts with the key at fault, so `why` has to continue the sentence, as in "must be
// 1".
Failure Bad(const QString& key, const QString& why)
{
    return {ExitCode::Usage, QStringLiteral("profile: %1 %2").arg(key, why)};
}

QJsonValue Json(Block block, std::uint16_t word)
{
    const std::uint16_t words[] = {word};
    return ValueJson(BlockInfo(block), words);
}

template <std::size_t N>
QJsonValue JsonArray(Block block, const std::array<std::uint16_t, N>& words)
{
    return JsonValue(BlockInfo(block), words);
}

// Takes 2 and 2.0 but refuses 2.5, text and missing keys. The range is checked before the cast,
// because converting a double that does not fit is undefined. Going through int32 lets a negative
// number keep its two's complement word: -5 would become 65531.
std::optional<std::uint16_t> WholeWord(const QJsonValue& value, double lowest, double highest)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < lowest || number > highest)
        return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(number));
}

// A channel value checked and encoded as on the command line, from the
// shortest text that reads back as the number: the number as the file has it.
std::optional<std::uint16_t> ChannelValueWord(Block block, const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return ChannelWord(block, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
}

// Built from ProfileBlocks, so a block added there is accepted as a key at once; ProfileFromJson
// must then read it too, or its value would be ignored without a word.
QStringList KnownKeys()
{
    QStringList keys {QStringLiteral("format"), QStringLiteral("version")};
    for (const Block block : ProfileBlocks())
        keys << Key(block);
    return keys;
}

// The keys of the top-level object in the order written, duplicates kept,
// which QJsonObject cannot tell: it keeps one of them. The text has been
// parsed as JSON already.
QStringList TopLevelKeys(const QByteArray& text)
{
    QStringList keys;
    // Depth 1 is inside the outer object. For {"a": {"b": 1}, "a": 2} the scan meets "a" at depth
    // 1, "b" at depth 2 and "a" again at depth 1, and returns a, a.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            // Skips the whole string, so braces inside it do not change the depth. A backslash
            // takes the next character with it, so an escaped quote does not end the string.
            // Afterwards i stands on the closing quote.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            qsizetype next = i + 1;
            while (next < text.size() && QChar::isSpace(static_cast<unsigned char>(text[next])))
                ++next;
            // The colon tells a key from a string value, which is followed by a comma or a brace.
            if (depth == 1 && next < text.size() && text[next] == ':') {
                const QByteArray quoted = '[' + text.mid(start, i + 1 - start) + ']';
                keys << QJsonDocument::fromJson(quoted).array().first().toString();
            }
        }
    }
    return keys;
}

Result<std::array<std::uint16_t, kChannelCount>> ChannelArray(const QJsonObject& object, Block block)
{
    const QString key = Key(block);
    // A missing key or a value of another type gives an empty array, which the size check refuses.
    const QJsonArray array = object.value(key).toArray();
    if (array.size() != kChannelCount)
        return Bad(key, QStringLiteral("must be an array of 8 numbers"));
    std::array<std::uint16_t, kChannelCount> words {};
    for (int i = 0; i < kChannelCount; ++i) {
        const auto word = ChannelValueWord(block, array[i]);
        // Messages count channels from 1: index 0 is CH1.
        if (!word)
            return Bad(key, QStringLiteral("CH%1 must be %2").arg(i + 1).arg(ChannelRange(block)));
        words[static_cast<std::size_t>(i)] = *word;
    }
    return words;
}

} // namespace

std::vector<Block> ProfileBlocks()
{
    return {Block::Station, Block::BaudCode,   Block::StopBitsCode, Block::ParityCode,
            Block::HardwareId, Block::Offsets, Block::BValues};
}

// Empty unless every profile block was read, which also keeps at() from throwing. Each block must
// hold the words taken from it: at least one for a setting, kChannelCount for offsets and B
// values.
std::optional<Profile> ProfileOf(const BlockWords& words)
{
    for (const Block block : ProfileBlocks()) {
        if (!words.contains(block))
            return std::nullopt;
    }
    Profile profile;
    profile.hardwareId = words.at(Block::HardwareId).front();
    profile.station = words.at(Block::Station).front();
    profile.baudCode = words.at(Block::BaudCode).front();
    profile.parityCode = words.at(Block::ParityCode).front();
    profile.stopBitsCode = words.at(Block::StopBitsCode).front();
    std::copy_n(words.at(Block::Offsets).begin(), kChannelCount, profile.offsets.begin());
    std::copy_n(words.at(Block::BValues).begin(), kChannelCount, profile.bValues.begin());
    return profile;
}

// The values must take the form ProfileFromJson accepts, or a saved file could not be loaded
// again. QJsonObject sorts its keys, so the order of these calls does not show in the file.
QJsonObject ProfileJson(const Profile& profile)
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), kFormat);
    object.insert(QStringLiteral("version"), kVersion);
    object.insert(Key(Block::HardwareId), Json(Block::HardwareId, profile.hardwareId));
    object.insert(Key(Block::Station), Json(Block::Station, profile.station));
    object.insert(Key(Block::BaudCode), Json(Block::BaudCode, profile.baudCode));
    object.insert(Key(Block::ParityCode), Json(Block::ParityCode, profile.parityCode));
    object.insert(Key(Block::StopBitsCode), Json(Block::StopBitsCode, profile.stopBitsCode));
    object.insert(Key(Block::Offsets), JsonArray(Block::Offsets, profile.offsets));
    object.insert(Key(Block::BValues), JsonArray(Block::BValues, profile.bValues));
    return object;
}

Result<Profile> ProfileFromJson(const QJsonObject& object)
{
    // Checked first, so that some other JSON file is refused for its format and not for its first
    // unknown key.
    if (object.value(QStringLiteral("format")).toString() != kFormat)
        return Bad(QStringLiteral("format"), QStringLiteral("must be \"%1\"").arg(kFormat));
    const QJsonValue version = object.value(QStringLiteral("version"));
    // Whole numbers above the known version get their own message. Version 2 is reported as newer,
    // while 1.5, text or a missing version falls through to "must be 1".
    if (version.isDouble() && version.toDouble() > kVersion && version.toDouble() == std::floor(version.toDouble())) {
        return Bad(QStringLiteral("version"), QStringLiteral("%1: the file is from a newer tk47m, this one reads version %2")
                                                  .arg(version.toDouble())
                                                  .arg(kVersion));
    }
    if (version.toDouble() != kVersion)
        return Bad(QStringLiteral("version"), QStringLiteral("must be %1").arg(kVersion));
    const QStringList known = KnownKeys();
    // Done after the version check, so a newer file with added keys is reported as newer. Refusing
    // unknown keys catches misspelt ones.
    for (const QString& key : object.keys()) {
        if (!known.contains(key))
            return Bad(key, QStringLiteral("is not a key of a profile (%1)").arg(known.join(QStringLiteral(", "))));
    }

    Profile profile;
    const auto id = WholeWord(object.value(Key(Block::HardwareId)), 0, 65535);
    if (!id)
        return Bad(Key(Block::HardwareId), QStringLiteral("must be a whole number from 0 to 65535"));
    profile.hardwareId = *id;
    const auto station = WholeWord(object.value(Key(Block::Station)), 1, 247);
    if (!station)
        return Bad(Key(Block::Station), QStringLiteral("must be a whole number from 1 to 247"));
    profile.station = *station;

    const QJsonValue baud = object.value(Key(Block::BaudCode));
    const auto baudCode = baud.isDouble() ? CodeOfBaud(baud.toInt()) : std::nullopt;
    if (!baudCode || baud.toDouble() != baud.toInt())
        return Bad(Key(Block::BaudCode), QStringLiteral("must be a rate the unit has, 1200 to 115200"));
    profile.baudCode = *baudCode;
    const auto parity = ParityNamed(object.value(Key(Block::ParityCode)).toString().toStdString());
    if (!parity)
        return Bad(Key(Block::ParityCode), QStringLiteral("must be \"none\", \"odd\" or \"even\""));
    // The enum's value is stored as the unit's code, here and for the stop bits, so the numbering
    // of both enums must stay equal to the codes.
    profile.parityCode = static_cast<std::uint16_t>(*parity);
    const QJsonValue stop = object.value(Key(Block::StopBitsCode));
    // The number becomes text for the name lookup: 2.0 gives "2" and 1.5 gives "1.5".
    const auto stopBits = stop.isDouble() ? StopBitsNamed(QString::number(stop.toDouble()).toStdString()) : std::nullopt;
    if (!stopBits)
        return Bad(Key(Block::StopBitsCode), QStringLiteral("must be 1, 1.5 or 2"));
    profile.stopBitsCode = static_cast<std::uint16_t>(*stopBits);

    const auto offsets = ChannelArray(object, Block::Offsets);
    if (!offsets)
        return offsets.Error();
    profile.offsets = *offsets;
    const auto bValues = ChannelArray(object, Block::BValues);
    if (!bValues)
        return bValues.Error();
    profile.bValues = *bValues;
    return profile;
}

Result<Profile> ProfileFromText(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject()) {
        // Valid JSON of another kind, such as an array, parses without an error, so errorString()
        // would say nothing useful.
        const QString why = error.error == QJsonParseError::NoError ? QStringLiteral("not an object") : error.errorString();
        return Failure {ExitCode::Usage, QStringLiteral("profile: not a JSON object: %1").arg(why)};
    }
    // The raw text is scanned, since the parsed object no longer shows duplicates. Refusing them
    // avoids silently choosing one of two values.
    std::set<QString> seen;
    for (const QString& key : TopLevelKeys(text)) {
        if (!seen.insert(key).second)
            return Bad(key, QStringLiteral("is given twice"));
    }
    return ProfileFromJson(document.object());
}

Result<Profile> LoadProfile(const QString& file)
{
    const BoundedInput input = ReadBoundedInput(file, kMostProfileBytes);
    if (!input.bytes)
        return Failure {ExitCode::Usage, QStringLiteral("profile %1").arg(input.error)};
    auto profile = ProfileFromText(*input.bytes);
    // The file name is added here because ProfileFromText knows only the content.
    if (!profile)
        return Failure {ExitCode::Usage, QStringLiteral("%1 (%2)").arg(profile.Error().message, file)};
    return profile;
}

// Needs an output that is already open. Commit runs only when the write succeeded, and a failure
// of either step is reported the same way.
std::optional<Failure> SaveProfile(AtomicFile& out, const Profile& profile)
{
    const QByteArray text = QJsonDocument(ProfileJson(profile)).toJson(QJsonDocument::Indented);
    auto failure = out.Write(text);
    if (!failure)
        failure = out.Commit();
    if (failure)
        return Failure {ExitCode::OutputFailed, QStringLiteral("profile %1").arg(*failure)};
    return std::nullopt;
}

// Opens the file itself, for callers that need no check of the target before they gather the
// profile.
std::optional<Failure> SaveProfile(const QString& file, const Profile& profile)
{
    AtomicFile out(file);
    if (const auto failure = out.Open())
        return Failure {ExitCode::OutputFailed, QStringLiteral("profile %1").arg(*failure)};
    return SaveProfile(out, profile);
}

// Lists offsets, then B values, then the settings of the whole unit; RunProfileApply writes the
// settings in this order. Offsets of 5 and 7 at index 2 give {Offsets, 3, 5, 7}: channel 3, the
// unit's word, the file's word. Words are compared as encoded, so values that encode alike do not
// differ. The hardware ID is left out because it is not a setting.
std::vector<Difference> Differences(const Profile& unit, const Profile& file)
{
    std::vector<Difference> differences;
    for (int i = 0; i < kChannelCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (unit.offsets[k] != file.offsets[k])
            differences.push_back({Block::Offsets, i + 1, unit.offsets[k], file.offsets[k]});
    }
    for (int i = 0; i < kChannelCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (unit.bValues[k] != file.bValues[k])
            differences.push_back({Block::BValues, i + 1, unit.bValues[k], file.bValues[k]});
    }
    // Pairs each block with its Profile field, so one loop serves all. Station and baud rate stay
    // last, as writing them changes where and how the unit answers.
    const struct {
        Block block;
        std::uint16_t Profile::*field;
    } settings[] = {
        {Block::ParityCode, &Profile::parityCode},
        {Block::StopBitsCode, &Profile::stopBitsCode},
        {Block::Station, &Profile::station},
        {Block::BaudCode, &Profile::baudCode},
    };
    for (const auto& setting : settings) {
        if (unit.*setting.field != file.*setting.field)
            differences.push_back({setting.block, 0, unit.*setting.field, file.*setting.field});
    }
    return differences;
}
