#pragma once

#include "InvalidValueError.h"

#include <exception>

// No reply of its own came for a command before the read time-out. It is the cause
// of the InvalidResponseError that an exchange without a reply ends in.
class ReplyTimeoutError : public InvalidValueError
{
public:
    using InvalidValueError::InvalidValueError;

    const char *kind() const noexcept override { return "ReplyTimeoutError"; }
};

// Whether error, or one of its causes, is a ReplyTimeoutError.
bool received_no_reply(const std::exception_ptr &error);
