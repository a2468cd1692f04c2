/*
 * Resolves dark mode and reduced motion in two steps. prefersDark and reducesMotion answer at once
 * from environment variables, falling back to the window colour's lightness or to motion allowed.
 * askPortal then reads the portal's Settings interface over the session D-Bus without blocking,
 * skipping any setting that the environment already forces. It calls done once for each setting
 * that returns a usable value, leaving the other argument empty. A setting that fails or times out
 * reports nothing.
 */
#include "SystemAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>

#include <memory>

namespace ferrow::SystemAppearance {

namespace {

std::optional<bool> flag(const char *name)
{
    // The match ignores case, so "TRUE" and "Yes" count. An unset or other value gives nullopt,
    // which leaves the decision to the next source.
    const QByteArray value = qgetenv(name).toLower();
    if (value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    return std::nullopt;
}

std::optional<bool> forcedDark()
{
    const QByteArray forced = qgetenv("TAVRIN_COLOR_SCHEME").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    return std::nullopt;
}

// One setting from the portal, answered later; `done` gets the unwrapped value or nothing.
void readSetting(QObject *context, const QString &nameSpace, const QString &key,
                 std::function<void(std::optional<QVariant>)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, done gets nullopt at once, inside the caller's call.
    if (!bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << nameSpace << key;
    // The reply is awaited for up to 2000 ms. The watcher is parented to context, so destroying
    // context removes it; otherwise it deletes itself once the reply arrives.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher *) {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Error replies, including timeouts, reach done as nullopt.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(std::nullopt);
            return;
        }
        QVariant value = reply.arguments().first();
        // The portal wraps the value in one or two variants.
        while (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        done(value);
    });
}

} // namespace

bool prefersDark()
{
    if (const std::optional<bool> forced = forcedDark())
        return *forced;
    // A window colour with lightness below 0.5 counts as dark; a grey of lightness 0.45, for
    // example, is dark.
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

bool reducesMotion()
{
    return flag("TAVRIN_REDUCE_MOTION").value_or(false);
}

void askPortal(QObject *context, std::function<void(std::optional<bool>, std::optional<bool>)> done)
{
    const bool schemeForced = forcedDark().has_value();
    // A setting is read only when it is not forced, so a portal answer never reaches done for a
    // setting the environment decides.
    const bool motionForced = flag("TAVRIN_REDUCE_MOTION").has_value();
    if (!schemeForced) {
        // 1 prefers dark, 2 prefers light, 0 has no preference.
        readSetting(context, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    [done](std::optional<QVariant> scheme) {
                        // For no preference (0), another value or a failed read, done is not
                        // called for the scheme. A 1 reports dark true and a 2 reports false, with
                        // reduced motion left empty.
                        if (scheme && (scheme->toUInt() == 1 || scheme->toUInt() == 2))
                            done(scheme->toUInt() == 1, std::nullopt);
                    });
    }
    if (!motionForced) {
        readSetting(context, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                    [done](std::optional<QVariant> animations) {
                        // Reduced motion is the inverse of enable-animations: animations switched
                        // off report true. A failed read reports nothing.
                        if (animations)
                            done(std::nullopt, !animations->toBool());
                    });
    }
}

} // namespace ferrow::SystemAppearance
