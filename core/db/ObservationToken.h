#pragma once

#include <memory>

namespace ferrow {

class ObservationCore;

// Keeps an observation running: destroying or cancelling it stops every later delivery.
// On the context's thread that is exact; from another thread, a refresh already running
// on the context's thread may still deliver once. Move-only; destroy it before the
// context object (the usual way: the context owns it).
class [[nodiscard]] ObservationToken {
public:
    ObservationToken() = default;
    explicit ObservationToken(std::shared_ptr<ObservationCore> core);
    ~ObservationToken();
    ObservationToken(ObservationToken &&) noexcept = default;
    ObservationToken &operator=(ObservationToken &&other) noexcept;
    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;

    void cancel();
    bool isActive() const noexcept { return m_core != nullptr; }

private:
    std::shared_ptr<ObservationCore> m_core;
};

} // namespace ferrow
