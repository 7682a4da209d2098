#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <deque>
#include <utility>

namespace Common {

// Whose turn comes first among waiting client addresses: those that logged in before, then those
// never seen, then those whose recent logins all failed (guessers, most likely).
enum class Precedence { Usual, New, Failing };

// A queue that shares its turns fairly between the keys (client addresses) that wait in it: the
// items of a higher precedence come before all others, and within each precedence the keys take
// turns one item at a time (round robin), each key's items in the order they came. So a key with
// many items waiting gets no more turns than a key with one. Not thread-safe: the owner locks.
template <typename T> class FairOrder
{
public:
    void push(const QString &key, Precedence precedence, T item)
    {
        m_rounds[size_t(precedence)].push(key, std::move(item));
    }

    bool empty() const { return size() == 0; }
    size_t size() const
    {
        size_t total = 0;
        for (const Round &round : m_rounds)
            total += round.size();
        return total;
    }

    // Whether an item waits that may go now; failing ones only when failingAllowed.
    bool ready(bool failingAllowed = true) const
    {
        return !m_rounds[size_t(Precedence::Usual)].empty()
               || !m_rounds[size_t(Precedence::New)].empty()
               || (failingAllowed && !m_rounds[size_t(Precedence::Failing)].empty());
    }

    // The item whose turn it is, and its precedence. Only when ready().
    T pop(Precedence *precedence = nullptr)
    {
        for (size_t i = 0; i < m_rounds.size(); ++i) {
            if (m_rounds[i].empty())
                continue;
            if (precedence)
                *precedence = Precedence(i);
            return m_rounds[i].pop();
        }
        return T();
    }

private:
    class Round
    {
    public:
        void push(const QString &key, T item)
        {
            std::deque<T> &items = m_items[key];
            if (items.empty())
                m_turns.push_back(key);
            items.push_back(std::move(item));
            ++m_size;
        }

        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }

        T pop()
        {
            const QString key = m_turns.front();
            m_turns.pop_front();
            std::deque<T> &items = m_items[key];
            T item = std::move(items.front());
            items.pop_front();
            --m_size;
            if (items.empty())
                m_items.remove(key);
            else
                m_turns.push_back(key);
            return item;
        }

    private:
        std::deque<QString> m_turns; // keys with items, the next turn first
        QHash<QString, std::deque<T>> m_items;
        size_t m_size = 0;
    };

    std::array<Round, 3> m_rounds; // by precedence
};

} // namespace Common
