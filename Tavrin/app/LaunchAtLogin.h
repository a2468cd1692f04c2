#pragma once

namespace ferrow {

class LoginItem;

// Starting the application at login, through the platform's login item.
namespace LaunchAtLogin {

// Whether the login item is in force now.
bool isEnabled(const LoginItem &item);

// true registers (again, also when already enabled); false unregisters only an enabled
// item. A refusal is logged as "Login item change failed: ..." and goes no further.
void set(LoginItem &item, bool enabled);

} // namespace LaunchAtLogin

} // namespace ferrow
