#pragma once

#include "TavrinError.h"

// The serial-port layer could not open a port.
class SerialPortError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "SerialPortError"; }
};
