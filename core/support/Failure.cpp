/*
 * Builds the UTF-8 copy once, after the move, because m_description is declared first.
 */
#include "Failure.h"

namespace ferrow {

Failure::Failure(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

} // namespace ferrow
