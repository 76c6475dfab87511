#pragma once

#include "InvalidValueError.h"

// A reply with no word in it, or one that is not UTF-8 text.
class InvalidResponseError : public InvalidValueError
{
public:
    using InvalidValueError::InvalidValueError;

    const char *kind() const noexcept override { return "InvalidResponseError"; }
};
