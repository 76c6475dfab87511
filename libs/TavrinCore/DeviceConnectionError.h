#pragma once

#include "TavrinError.h"

// A serial exchange with a device failed.
class DeviceConnectionError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "DeviceConnectionError"; }
};
