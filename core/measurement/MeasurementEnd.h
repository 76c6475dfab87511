#pragma once

#include <QMetaType>

// Why a measurement task left its loop.
enum class MeasurementEnd {
    // It was asked to stop, or to disconnect.
    Stopped,
    // The detector's port is gone or the detector gave no reply: it went away.
    Gone,
    // The detector answers, but its replies give no value.
    Unreadable,
    // The detector refused a setting or a zeroing, or answered it with nonsense.
    Refused,
    // An error of an unexpected kind.
    Failed,
};

Q_DECLARE_METATYPE(MeasurementEnd)
