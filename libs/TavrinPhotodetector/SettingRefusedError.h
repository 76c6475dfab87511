#pragma once

#include "InvalidValueError.h"

#include <utility>

// The detector answered a setting with another value than the one written: it holds
// `actual`, not what was asked for.
class SettingRefusedError : public InvalidValueError
{
public:
    static constexpr const char *KIND = "SettingRefusedError";

    SettingRefusedError(const QString &message, QString setting, int actual)
        : InvalidValueError(message)
        , m_setting(std::move(setting))
        , m_actual(actual)
    { }

    const char *kind() const noexcept override { return KIND; }

    // The command word of the setting: "baseline", "tcomp" or "precision".
    QString setting() const { return m_setting; }
    int actual() const { return m_actual; }

private:
    QString m_setting;
    int m_actual = 0;
};
