#pragma once

#include <QList>

#include <mutex>
#include <optional>

namespace Server {

// Facts read from a database (counts, missing keys, ranges of an order) that every connection of
// the process reuses while the mark of the changes they rest on stays the same
// (Database::notifiedMark on PostgreSQL, the counted changes on SQLite): found by their key and
// mark under a lock, one entry a key, the oldest dropped beyond a bound. A fact whose mark has
// moved is read again and kept in place of the old one.
template <typename Key, typename Value> class KeptFacts
{
public:
    explicit KeptFacts(qsizetype most)
        : m_most(most)
    {}

    std::optional<Value> find(const Key &key, qint64 mark) const
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &entry : m_entries) {
            if (entry.mark == mark && entry.key == key)
                return entry.value;
        }
        return std::nullopt;
    }

    void keep(const Key &key, qint64 mark, const Value &value)
    {
        std::lock_guard lock(m_mutex);
        m_entries.removeIf([&key](const Entry &entry) { return entry.key == key; });
        if (m_entries.size() >= m_most)
            m_entries.removeFirst();
        m_entries.append({key, mark, value});
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    struct Entry
    {
        Key key;
        qint64 mark = 0;
        Value value;
    };

    const qsizetype m_most;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries; // newest last
};

} // namespace Server
