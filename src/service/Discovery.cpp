/*
 * Builds the MQTT messages from which Home Assistant sets up a unit's temperature sensors by
 * itself. DiscoveryMessages turns each sensor into a pair of config topic and compact JSON, all
 * through one lambda, so the sensors differ only in name, ID and the value they pick. They share
 * the unit's readings topic and the topic from AvailabilityTopic. Nothing is sent here: the caller
 * gets the pairs and publishes them.
 */
#include "service/Discovery.h"

#include "device/Registers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString AvailabilityTopic(const ServiceConfig& config, const LineConfig& line, std::uint8_t station)
{
    return config.UnitTopic(line, station) + QStringLiteral("/availability");
}

std::vector<std::pair<QString, QByteArray>> DiscoveryMessages(const ServiceConfig& config, const LineConfig& line,
                                                              std::uint8_t station, std::uint16_t hardwareId)
{
    // The config must have its MQTT part set: it is dereferenced without a check.
    const MqttConfig& mqtt = *config.mqtt;
    // Stable over restarts and unique per broker: site, line and station.
    const QString place = (config.site.isEmpty() ? QString() : config.site + QLatin1Char('_')) + line.name + QLatin1Char('_')
                          + QString::number(station);
    // The same object goes into every sensor's config; its shared identifiers are what groups the
    // sensors under one device.
    QJsonObject device;
    device.insert(QStringLiteral("identifiers"), QJsonArray {QStringLiteral("tk47m_id_%1").arg(hardwareId), QStringLiteral("tk47m_") + place});
    device.insert(QStringLiteral("name"), QStringLiteral("TK47M-V %1 station %2").arg(line.name).arg(station));
    device.insert(QStringLiteral("model"), QStringLiteral("TK47M-V"));
    device.insert(QStringLiteral("serial_number"), QString::number(hardwareId));

    std::vector<std::pair<QString, QByteArray>> messages;
    const auto add = [&](const QString& object, const QString& name, const QString& value) {
        QJsonObject sensor;
        sensor.insert(QStringLiteral("name"), name);
        // With site "plant", line "A" and station 3, channel 1 becomes tk47m_plant_A_3_ch1.
        sensor.insert(QStringLiteral("unique_id"), QStringLiteral("tk47m_%1_%2").arg(place, object));
        sensor.insert(QStringLiteral("state_topic"), config.UnitTopic(line, station));
        sensor.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(value));
        sensor.insert(QStringLiteral("availability_topic"), AvailabilityTopic(config, line, station));
        sensor.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
        sensor.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        sensor.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("°C"));
        sensor.insert(QStringLiteral("device"), device);
        messages.emplace_back(QStringLiteral("%1/sensor/tk47m_%2/%3/config").arg(mqtt.discoveryPrefix, place, object),
                              QJsonDocument(sensor).toJson(QJsonDocument::Compact));
    };
    // Channels count from 1 in names and IDs but from 0 in the readings' array: CH8 takes
    // temperatures[7].
    for (int ch = 1; ch <= kChannelCount; ++ch)
        add(QStringLiteral("ch%1").arg(ch), QStringLiteral("CH%1").arg(ch), QStringLiteral("temperatures[%1]").arg(ch - 1));
    add(QStringLiteral("module"), QStringLiteral("Module"), QStringLiteral("module_temperature"));
    return messages;
}
