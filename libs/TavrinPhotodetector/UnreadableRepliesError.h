#pragma once

#include "TavrinError.h"

// The detector answers, but for long enough none of its replies gave a value: it is
// still there, unlike a detector whose port failed or that fell silent
// (DeviceConnectionError).
class UnreadableRepliesError : public TavrinError
{
public:
    static constexpr const char *KIND = "UnreadableRepliesError";

    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return KIND; }
};
