#pragma once

#include <QString>

#include <span>

namespace ferrow {

// The symbols the views draw, named as the system symbol set names them, and the bundled
// Tabler icon behind each: one map for the panel's painted symbols and the settings'
// icons, so a name draws the same picture wherever it is used. Any thread.
namespace SymbolFiles {

struct Entry {
    const char *name;
    const char *file; // under :/ferrow/icons/tabler, without ".svg"
};

// The whole map, one entry per name.
std::span<const Entry> entries();

// The bundled file behind a symbol name, as a resource path; empty for an unknown name.
QString resourcePath(const QString &symbolName);

} // namespace SymbolFiles

} // namespace ferrow
