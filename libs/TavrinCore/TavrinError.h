#pragma once

#include <QString>

#include <stdexcept>

// Base of the error kinds the Tavrin libraries throw. The kind name travels in
// ErrorInfo, so it is spelled out per class instead of taken from RTTI.
class TavrinError : public std::runtime_error
{
public:
    explicit TavrinError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    virtual const char *kind() const noexcept = 0;

    QString message() const { return QString::fromUtf8(what()); }
};
