#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Server {

// Places for the reads that run at once, given in the order the reads came. On SQLite every
// session reads in the server's own process, and each statement that runs holds its temporary
// b-trees and sorts (a search's matches, some hundred KiB) in the malloc arena of its thread:
// 32 clients paging ran 32 statements on eight cores, which answered no sooner than eight at a
// time and held some 20 MiB more while they ran.
class ReadTurns
{
public:
    explicit ReadTurns(int places);
    ReadTurns(const ReadTurns &) = delete;
    ReadTurns &operator=(const ReadTurns &) = delete;

    // Waits for a place; the reads that came before get theirs first.
    void acquire();
    void release();
    // Reads that wait for a place now.
    int waiting() const;

    // The process's places for the reads of sessions on SQLite: one per core, and at least four,
    // so that a slow count does not hold up the pages of others on a small machine.
    static ReadTurns &sessions();
    static int sessionPlaces();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_granted;
    std::uint64_t m_next = 0;   // the turn the next read takes
    std::uint64_t m_opened = 0; // turns below this one may run
};

// Holds a place of ReadTurns::sessions() while a session reads on SQLite; on PostgreSQL the
// statements run in the database's processes, and nothing waits.
class ReadTurn
{
public:
    // sqlite: the session reads on SQLite.
    explicit ReadTurn(bool sqlite);
    ~ReadTurn();
    ReadTurn(const ReadTurn &) = delete;
    ReadTurn &operator=(const ReadTurn &) = delete;

private:
    bool m_held = false;
};

} // namespace Server
