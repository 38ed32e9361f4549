/*
 * Checks how a unit's settings pass between register words in a Profile and JSON. ProfileJson and
 * SaveProfile lead out; ProfileFromJson, ProfileFromText and LoadProfile lead back in, and
 * Differences compares two profiles word by word. Sample() is the good profile that the tests
 * save, alter or damage. The table of bad cases changes one key at a time, so a refusal can be put
 * down to that key. No line or unit is needed, only temporary folders for the tests that touch
 * files.
 */
#include "cli/ProfileFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Offsets are signed hundredths in unsigned words: 0xFF6A is -150, so -1.5, and 0xFC18 is -1000,
// so -10. 0x7FFF and 0x8000 are the ends of the range. The last B value, 65436, lies above 32767
// and would come out negative if it were read as signed.
Profile Sample()
{
    Profile p;
    p.hardwareId = 4711;
    p.station = 3;
    p.baudCode = 6; // 19200
    // Codes, not values: in the JSON parity 2 is "even" and stop bits 1 is 1.5.
    p.parityCode = 2;
    p.stopBitsCode = 1;
    p.offsets = {150, 0xFF6A, 5, 0, 0xFC18, 1000, 0x7FFF, 0x8000};
    p.bValues = {3950, 3435, 3380, 4100, 3950, 3950, 3950, 65436};
    return p;
}

TEST(ProfileFile, SettingsReadAsTheReadCommandShowsThem)
{
    const QJsonObject json = ProfileJson(Sample());
    // QJsonObject keeps its keys sorted, so the compact text is the same on each run and can be
    // compared whole.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString(),
              R"({"baud":19200,"bvalues":[3950,3435,3380,4100,3950,3950,3950,65436],"format":"tk47m-profile",)"
              R"("hardware_id":4711,"offsets":[1.5,-1.5,0.05,0,-10,10,327.67,-327.68],"parity":"even",)"
              R"("station":3,"stopbits":1.5,"version":1})");
}

TEST(ProfileFile, WhatIsSavedLoadsBackTheSame)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("unit.json"));
    ASSERT_FALSE(SaveProfile(file, Sample()).has_value());
    const auto loaded = LoadProfile(file);
    ASSERT_TRUE(loaded) << loaded.Error().message.toStdString();
    // Compares the whole profile, so the extreme offsets must survive the way through decimals:
    // 0x8000 is saved as -327.68 and must come back as 0x8000.
    EXPECT_EQ(*loaded, Sample());
}

QJsonArray Values(std::initializer_list<QJsonValue> values)
{
    QJsonArray array;
    for (const QJsonValue& value : values)
        array.append(value);
    return array;
}

struct BadCase {
    const char* name;
    // Both the key that is changed and the text the error message must contain.
    const char* key;
    QJsonValue value; // Undefined: the key is taken out
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Offsets must fit a signed word in hundredths: 400 would be 40000, above 32767. 327.675 is
// 32767.5, a tie that goes to the even 32768, one too many. B values must be whole numbers from 1
// to 65535, so -1 is refused and not wrapped to 65535. Unknown keys are refused too: "bvalue" is
// added beside the good "bvalues", which alone would load.
const BadCase kBadCases[] = {
    {"NotAProfile", "format", QStringLiteral("something else")},
    {"LaterVersion", "version", 2},
    {"NoStation", "station", QJsonValue::Undefined},
    {"StationZero", "station", 0},
    {"StationFraction", "station", 1.5},
    {"BaudNotOfTheUnit", "baud", 300},
    {"BaudAsText", "baud", QStringLiteral("9600")},
    {"ParityUnknown", "parity", QStringLiteral("mark")},
    {"StopBitsThree", "stopbits", 3},
    {"OffsetsSeven", "offsets", Values({0, 0, 0, 0, 0, 0, 0})},
    {"OffsetBeyondTheRegister", "offsets", Values({400, 0, 0, 0, 0, 0, 0, 0})},
    {"OffsetAsText", "offsets", Values({QStringLiteral("1"), 0, 0, 0, 0, 0, 0, 0})},
    {"BValueBeyondSixteenBits", "bvalues", Values({65536, 0, 0, 0, 0, 0, 0, 0})},
    {"BValueFraction", "bvalues", Values({3950.5, 0, 0, 0, 0, 0, 0, 0})},
    {"HardwareIdMissing", "hardware_id", QJsonValue::Undefined},
    {"UnknownKeyATypo", "bvalue", Values({3950, 3950, 3950, 3950, 3950, 3950, 3950, 3950})},
    {"UnknownKeyOfNoKind", "comment", QStringLiteral("made on line 3")},
    {"BValueMinusOneIsNot65535", "bvalues", Values({-1, 3950, 3950, 3950, 3950, 3950, 3950, 3950})},
    {"BValueZero", "bvalues", Values({0, 3950, 3950, 3950, 3950, 3950, 3950, 3950})},
    {"OffsetPastTheLastWordByRounding", "offsets", Values({327.675, 0, 0, 0, 0, 0, 0, 0})},
    {"VersionAsText", "version", QStringLiteral("1")},
};

class BadProfile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadProfile, IsAUsageErrorNamingTheKey)
{
    const BadCase& c = GetParam();
    QJsonObject json = ProfileJson(Sample());
    // An undefined value takes the key out. Otherwise insert replaces the good value, or adds the
    // key where the profile has none of that name.
    if (c.value.isUndefined())
        json.remove(QLatin1String(c.key));
    else
        json.insert(QLatin1String(c.key), c.value);
    const auto profile = ProfileFromJson(json);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.Error().code, ExitCode::Usage);
    EXPECT_NE(profile.Error().message.indexOf(QLatin1String(c.key)), -1) << profile.Error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadProfile, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFile, OffsetsInTheFileAreEncodedAsWriteEncodesThem)
{
    // Offsets round to hundredths with ties to even: 0.125 is 12.5 and gives 12, 0.375 is 37.5 and
    // gives 38. The tie is judged on the decimal: 1.015 must give 102, where rounding the slightly
    // smaller double would give 101. Negative values mirror this, -1.015 giving -102, or 0xFF9A.
    const struct {
        QJsonArray values;
        std::array<std::uint16_t, 8> words;
    } cases[] = {
        {Values({0.125, 0.375, -0.125, 0.994, 0, 0, 0, 0}), {12, 38, 0xFFF4, 99, 0, 0, 0, 0}},
        // Ties as the file writes them; the doubles nearest them lie below.
        {Values({1.015, 1.025, -1.015, 2.675, 0.005, 0, 0, 0}), {102, 102, 0xFF9A, 268, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        QJsonObject json = ProfileJson(Sample());
        json.insert(QStringLiteral("offsets"), c.values);
        const auto profile = ProfileFromJson(json);
        ASSERT_TRUE(profile) << profile.Error().message.toStdString();
        EXPECT_EQ(profile->offsets, c.words);
    }
}

TEST(ProfileFile, ANewerVersionSaysSo)
{
    QJsonObject json = ProfileJson(Sample());
    json.insert(QStringLiteral("version"), 2);
    // Unknown keys are refused in version 1, yet the error must speak of the version, so the
    // version has to be checked before the keys.
    json.insert(QStringLiteral("calibration_date"), QStringLiteral("2027-01-01")); // what a later version may add
    const auto profile = ProfileFromJson(json);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.Error().message.toStdString(),
              "profile: version 2: the file is from a newer tk47m, this one reads version 1");
}

TEST(ProfileFile, AKeyGivenTwiceIsAnErrorNotTheLastOneWins)
{
    QByteArray text = QJsonDocument(ProfileJson(Sample())).toJson(QJsonDocument::Indented);
    // Relies on the space that the indented form puts after the colon. The duplicate has to be
    // made in the text, since a QJsonObject holds one value per key.
    text.replace("\"station\": 3", "\"station\": 3,\n    \"station\": 5");
    const auto twice = ProfileFromText(text);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.Error().message.toStdString(), "profile: station is given twice");

    // The same name inside a value, or escaped differently, is told apart.
    QByteArray nested = QJsonDocument(ProfileJson(Sample())).toJson(QJsonDocument::Compact);
    // The escape spells the letter y, so the key is still parity once decoded and the profile must
    // load unchanged.
    nested.replace("\"parity\":\"even\"", "\"parit\\u0079\":\"even\"");
    const auto escaped = ProfileFromText(nested);
    ASSERT_TRUE(escaped) << escaped.Error().message.toStdString();
    EXPECT_EQ(*escaped, Sample());
    const auto inString = ProfileFromText(QByteArray(nested).replace("\"even\"", "\"station\""));
    ASSERT_FALSE(inString) << "a value that names a key is a bad parity, not a duplicate";
    EXPECT_NE(inString.Error().message.indexOf(QLatin1String("parity")), -1) << inString.Error().message.toStdString();
}

TEST(ProfileFile, ReadAtMostOneMebibyte)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("huge.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One byte over the limit. Spaces alone are no profile either, so the exact message below is
    // what shows that the size was the reason.
    out.write(QByteArray(1024 * 1024 + 1, ' '));
    // Closing flushes the data, so that LoadProfile finds the file at its full size.
    out.close();
    const auto profile = LoadProfile(file);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.Error().code, ExitCode::Usage);
    EXPECT_EQ(profile.Error().message, QStringLiteral("profile %1: cannot read: larger than 1 MiB").arg(file));
}

TEST(ProfileFile, DifferencesComeInTheOrderApplyWritesThem)
{
    const Profile unit = Sample();
    Profile file = unit;
    file.hardwareId = 4712; // another unit: not a setting
    file.baudCode = 5;
    file.station = 4;
    file.parityCode = 0;
    file.offsets[7] = 0;
    file.bValues[0] = 3435;
    file.offsets[2] = 6;

    const auto differences = Differences(unit, file);
    std::vector<std::pair<Block, int>> order;
    // Channels count from 1, so offsets[2] comes out as channel 3; 0 stands for a setting that has
    // no channels. Channel values come first, in channel order, then parity, station and baud
    // rate, whatever the order of the changes above.
    order.reserve(differences.size());
    for (const Difference& d : differences)
        order.emplace_back(d.block, d.channel);
    EXPECT_EQ(order, (std::vector<std::pair<Block, int>> {{Block::Offsets, 3},
                                                          {Block::Offsets, 8},
                                                          {Block::BValues, 1},
                                                          {Block::ParityCode, 0},
                                                          {Block::Station, 0},
                                                          {Block::BaudCode, 0}}));
    // Both sides are raw register words, 5 against 6, not degrees.
    EXPECT_EQ(differences.front().unit, 5);
    EXPECT_EQ(differences.front().file, 6);
    EXPECT_TRUE(Differences(unit, unit).empty());
}

} // namespace
