#pragma once

#include "support/Failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace ferrow {

// How much unpinned history the device keeps: the n newest clips, the clips of the
// last n days, or everything. A plain value; ItemRepository::prune applies it.
//
// Its JSON form is what the settings store keeps: {"itemCount":{"_0":n}},
// {"days":{"_0":n}} or {"unlimited":{}}.
class RetentionPolicy {
public:
    enum class Kind { itemCount, days, unlimited };

    // A stored value that cannot be read as a policy.
    class Failure : public ferrow::Failure {
    public:
        using ferrow::Failure::Failure;
    };

    static constexpr RetentionPolicy itemCount(qint64 n) { return RetentionPolicy(Kind::itemCount, n); }
    static constexpr RetentionPolicy days(qint64 n) { return RetentionPolicy(Kind::days, n); }
    static constexpr RetentionPolicy unlimited() { return RetentionPolicy(Kind::unlimited, 0); }

    constexpr Kind kind() const { return m_kind; }
    // The n of itemCount and days; 0 for unlimited.
    constexpr qint64 count() const { return m_count; }

    QByteArray toJson() const;
    // Throws RetentionPolicy::Failure when the text is not one policy in the form above.
    static RetentionPolicy fromJson(QByteArrayView json);

    friend constexpr bool operator==(const RetentionPolicy &, const RetentionPolicy &) = default;

private:
    constexpr RetentionPolicy(Kind kind, qint64 count) : m_kind(kind), m_count(count) {}

    Kind m_kind;
    qint64 m_count;
};

size_t qHash(const RetentionPolicy &policy, size_t seed = 0) noexcept;

} // namespace ferrow
