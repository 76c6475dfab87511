#pragma once

#include "TavrinError.h"

// The operating system refused a file operation.
class FileAccessError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "FileAccessError"; }
};
