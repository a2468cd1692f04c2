#pragma once

#include <QString>

#include <exception>

namespace ferrow {

// Base of every component's Failure. description() is the user-facing text;
// what() returns the same text in UTF-8 so uncaught failures still read well in logs.
class Failure : public std::exception {
public:
    explicit Failure(QString description);

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace ferrow
