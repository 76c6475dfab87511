#pragma once

#include "Invocation.h"
#include "outputs/ReadingPublisher.h"

// The environment variable that may hold the broker's password, so that it need not
// show in the process list.
inline constexpr const char *PASSWORD_VARIABLE = "VELMORA_MQTT_PASSWORD";

// How read --publish publishes: the broker, its password from the address, from
// --password-file or from PASSWORD_VARIABLE, the QoS and the CA file. Throws
// FileAccessError when the password file cannot be read.
ReadingPublisher::Settings publisher_settings(const Invocation &invocation);
