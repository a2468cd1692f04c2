#pragma once

#include <memory>

namespace ferrow {

class ObservationCore;

// Keeps an observation running: destroying or cancelling it stops every later delivery
// (a refresh already running on the context's thread delivers nothing after cancel()).
// Move-only; may be destroyed on any thread.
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
