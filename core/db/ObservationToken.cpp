/*
 * Holds a shared observation core and cancels it once: cancel() clears the pointer after
 * cancelling, so the destructor or a later move-assignment finds nothing left.
 */
#include "ObservationToken.h"

#include "ObservationCore.h"

namespace ferrow {

ObservationToken::ObservationToken(std::shared_ptr<ObservationCore> core)
    : m_core(std::move(core))
{
}

ObservationToken::~ObservationToken()
{
    cancel();
}

ObservationToken &ObservationToken::operator=(ObservationToken &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_core = std::move(other.m_core);
    }
    return *this;
}

void ObservationToken::cancel()
{
    if (m_core) {
        m_core->cancel();
        m_core.reset();
    }
}

} // namespace ferrow
