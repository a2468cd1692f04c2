#pragma once

namespace ferrow {

class SyntheticInput;

// What the panel footer, onboarding and the settings need of the permission to type
// into other programs. On X11 that permission is the XTest extension: there is nothing
// to grant and no settings page to open.
namespace AccessibilityPermission {

// Whether a synthetic Ctrl+V can be posted; never prompts.
bool isTrusted(const SyntheticInput &input);

// The desktop has no such settings page: logs where the answer comes from instead.
void openSystemSettings();

} // namespace AccessibilityPermission

} // namespace ferrow
