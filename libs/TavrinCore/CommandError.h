#pragma once

#include "InvalidValueError.h"

// The device answered that the command it was sent is invalid.
class CommandError : public InvalidValueError
{
public:
    using InvalidValueError::InvalidValueError;

    const char *kind() const noexcept override { return "CommandError"; }
};
