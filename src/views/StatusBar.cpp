/*
 * Runs the main status bar: the temperature and compensation readouts, plus labels for
 * reconnecting, recording and publishing that show only while their state lasts. It also shows the
 * update-check outcome in a label of its own. The "no update" and error texts are timed: one
 * single-shot timer clears them. Showing an available update stops that timer, so the link stays.
 * Temperatures are formatted without the locale.
 */
#include "StatusBar.h"

#include "StatusBarSeparator.h"
#include "util/Defaults.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

// Correctly rounded, with ties to even and the sign of a negative value that rounds
// to zero kept, independent of the locale.
QString oneDecimal(double value)
{
    // Room for the integer digits of the largest double, a sign, a point and a decimal.
    std::array<char, std::numeric_limits<double>::max_exponent10 + 5> digits {};
    // Precision 1 in fixed format, for example: 21.25 gives "21.2" and -0.04 gives "-0.0".
    const auto result = std::to_chars(
        digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
    // to_chars writes no terminator, so the length is taken from the returned end pointer.
    return QString::fromLatin1(digits.data(), result.ptr - digits.data());
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    update_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    update_label->setOpenExternalLinks(true);

    // Permanent widgets line up in the order they are added, so the temperature ends at the far
    // right. The hidden labels take no room until they are shown.
    reconnect_label->hide();
    addPermanentWidget(reconnect_label);
    recording_label->hide();
    addPermanentWidget(recording_label);
    publishing_label->hide();
    addPermanentWidget(publishing_label);
    addPermanentWidget(update_label);
    addPermanentWidget(new StatusBarSeparator(this));
    temp_comp_label->hide();
    addPermanentWidget(temp_comp_label);
    addPermanentWidget(temperature_title);
    addPermanentWidget(temperature_value);

    // Single-shot: each timed text is cleared once, CLEAR_DELAY (10 s) after it was last shown.
    m_clearTimer->setSingleShot(true);
    m_clearTimer->setInterval(CLEAR_DELAY);
    connect(m_clearTimer, &QTimer::timeout, this, &StatusBar::clearError);
}

void StatusBar::setTemperature(std::optional<double> temperature)
{
    if (!temperature) {
        temperature_value->setText(QStringLiteral("N/A"));
        return;
    }
    temperature_value->setText(oneDecimal(*temperature) + QStringLiteral(" \u00B0C"));
}

void StatusBar::setTempComp(std::optional<bool> on)
{
    temp_comp_label->setVisible(on.has_value());
    if (!on) {
        temp_comp_label->clear();
        return;
    }
    temp_comp_label->setText(*on ? tr("Temp. compensation: on") : tr("Temp. compensation: off"));
}

void StatusBar::updateAvailable(const QString &version)
{
    // Stops a pending time-out from an earlier timed text, which would otherwise blank this link.
    m_clearTimer->stop();
    const QString text = tr("Version %1 available").arg(version);
    // Rich text so the anchor is drawn as a link; the escaped text keeps any markup in the version
    // from being interpreted.
    update_label->setTextFormat(Qt::RichText);
    update_label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(Defaults::DOWNLOAD_PAGE, text.toHtmlEscaped()));
}

void StatusBar::noUpdateAvailable()
{
    _showTimed(tr("No update available"));
}

void StatusBar::updateError(const QString &reason)
{
    const QString text = tr("Error checking for updates");
    // Without a reason the text is just the message; with "timeout" it reads "Error checking for
    // updates: timeout".
    _showTimed(reason.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, reason));
}

void StatusBar::clearError()
{
    update_label->setText(QString());
}

// Plain: a failure's reason can hold what the server sent.
void StatusBar::_showTimed(const QString &text)
{
    update_label->setTextFormat(Qt::PlainText);
    update_label->setText(text);
    // start() on a running timer restarts it, so the newest text gets the full delay.
    m_clearTimer->start();
}

void StatusBar::showRecording(const QString &file_name, qint64 readings)
{
    recording_label->setText(tr("Recording: %1, %2 readings").arg(file_name).arg(readings));
    recording_label->show();
}

void StatusBar::clearRecording()
{
    recording_label->hide();
    recording_label->clear();
}

void StatusBar::showDetectorLost(const QString &detector, int seconds)
{
    reconnect_label->setText(tr("Detector lost: waiting for %1 (%2 s)").arg(detector).arg(seconds));
    reconnect_label->show();
}

void StatusBar::clearDetectorLost()
{
    reconnect_label->hide();
    reconnect_label->clear();
}

void StatusBar::showPublishing(
    const QString &host, qint64 readings, qint64 waiting, qint64 dropped, const QString &trouble)
{
    // For example, host "broker", 50 readings, 3 waiting, 0 dropped and no trouble give
    // "Publishing to broker: 50 readings, 3 waiting".
    QString text = tr("Publishing to %1: %2 readings").arg(host).arg(readings);
    if (waiting > 0)
        text += tr(", %1 waiting").arg(waiting);
    if (dropped > 0)
        text += tr(", %1 dropped").arg(dropped);
    if (!trouble.isEmpty())
        text += QStringLiteral(" (%1)").arg(trouble);
    publishing_label->setText(text);
    publishing_label->show();
}

void StatusBar::clearPublishing()
{
    publishing_label->hide();
    publishing_label->clear();
}
