#pragma once

#include "TavrinError.h"

// A file that holds no recording: empty, of another kind, or not text.
class RecordingFormatError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "RecordingFormatError"; }
};
