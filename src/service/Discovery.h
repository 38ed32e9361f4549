#pragma once

#include "service/ServiceConfig.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Home Assistant's MQTT discovery for one unit: a retained config a sensor
// (the eight channels and the module temperature), all of one device whose
// identifiers hold the unit's hardware ID and its place on the bus.
std::vector<std::pair<QString, QByteArray>> DiscoveryMessages(const ServiceConfig& config, const LineConfig& line,
                                                              std::uint8_t station, std::uint16_t hardwareId);

// The unit's availability topic: its readings' topic and "/availability".
QString AvailabilityTopic(const ServiceConfig& config, const LineConfig& line, std::uint8_t station);
