#pragma once

namespace ferrow::sodium {

// Initialises libsodium once per process; true when the library is usable.
// Repeated calls are cheap and safe from any thread.
bool initialise();

} // namespace ferrow::sodium
