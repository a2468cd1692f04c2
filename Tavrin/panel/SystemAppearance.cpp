#include "SystemAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>

#include <optional>

namespace ferrow::SystemAppearance {

namespace {

// One org.freedesktop.appearance or GNOME setting from the portal; nothing when no portal
// answers within a short wait.
std::optional<QVariant> portalSetting(const QString &nameSpace, const QString &key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << nameSpace << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().first();
    // The portal wraps the value in one or two variants.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> flag(const char *name)
{
    const QByteArray value = qgetenv(name).toLower();
    if (value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    return std::nullopt;
}

} // namespace

bool prefersDark()
{
    const QByteArray forced = qgetenv("TAVRIN_COLOR_SCHEME").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    // 1 prefers dark, 2 prefers light, 0 has no preference.
    if (const auto scheme = portalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"))) {
        if (scheme->toUInt() == 1)
            return true;
        if (scheme->toUInt() == 2)
            return false;
    }
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

bool reducesMotion()
{
    if (const std::optional<bool> forced = flag("TAVRIN_REDUCE_MOTION"))
        return *forced;
    if (const auto animations =
            portalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        return !animations->toBool();
    return false;
}

} // namespace ferrow::SystemAppearance
