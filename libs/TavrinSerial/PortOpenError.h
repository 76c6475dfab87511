#pragma once

#include "SerialPortError.h"

// The serial layer could not open a port; the exchange never started.
class PortOpenError : public SerialPortError
{
public:
    using SerialPortError::SerialPortError;
};
