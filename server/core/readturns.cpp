#include "readturns.h"

#include <QThread>

#include <algorithm>

namespace Server {

ReadTurns::ReadTurns(int places)
    : m_opened(std::uint64_t(std::max(1, places)))
{}

void ReadTurns::acquire()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t turn = m_next++;
    m_granted.wait(lock, [this, turn] { return turn < m_opened; });
}

void ReadTurns::release()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_opened;
    }
    m_granted.notify_all();
}

int ReadTurns::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_next > m_opened ? m_next - m_opened : 0);
}

ReadTurns &ReadTurns::sessions()
{
    static ReadTurns turns(sessionPlaces());
    return turns;
}

int ReadTurns::sessionPlaces()
{
    // Asked at every call's end (ConnectionPool): the count of cores is a system call each time.
    static const int places = std::max(4, QThread::idealThreadCount());
    return places;
}

ReadTurn::ReadTurn(bool sqlite)
    : m_held(sqlite)
{
    if (m_held)
        ReadTurns::sessions().acquire();
}

ReadTurn::~ReadTurn()
{
    if (m_held)
        ReadTurns::sessions().release();
}

} // namespace Server
