#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Takes the client's printing while it lives: each print is recorded instead of printed, and
// afterwards nothing prints until a handler is set again. Make it after SharedData, which sets
// the real printing when it is first made.
class PrintRecorder
{
public:
    struct Print
    {
        QString report;
        QString filter;
        int masterRows = -1; // -1: no master
        bool detail = false;
    };

    PrintRecorder();
    ~PrintRecorder();
    PrintRecorder(const PrintRecorder &) = delete;
    PrintRecorder &operator=(const PrintRecorder &) = delete;

    const QList<Print> &prints() const { return m_prints; }
    // The last print; an empty one when nothing printed.
    Print last() const { return m_prints.isEmpty() ? Print() : m_prints.last(); }
    QStringList reports() const;
    // True when every print had a master and no detail.
    bool masterOnly() const;

private:
    QList<Print> m_prints;
};
