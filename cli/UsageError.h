#pragma once

#include "TavrinError.h"

#include <QString>

#include <utility>

// A command line that asks for nothing the tool can do. Names the command whose help
// explains the right form, or none for the tool's own.
class UsageError : public TavrinError
{
public:
    explicit UsageError(const QString &message, QString command = {})
        : TavrinError(message)
        , m_command(std::move(command))
    { }

    const char *kind() const noexcept override { return "UsageError"; }

    QString command() const { return m_command; }

private:
    QString m_command;
};
