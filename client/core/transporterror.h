#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Client {

// A call that did not reach the server or got no valid answer: the server was not reachable,
// timed out, or answered something that is not a reply.
class TransportError : public std::exception
{
public:
    explicit TransportError(const QString &text)
        : m_text(text)
        , m_utf8(text.toUtf8())
    {}

    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

} // namespace Client
