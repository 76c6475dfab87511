#pragma once

#include "TavrinError.h"

// An unusable value: a bad argument, or text that does not parse.
class InvalidValueError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "InvalidValueError"; }
};
