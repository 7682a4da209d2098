#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <utility>

namespace Common {

// A queue that shares its turns fairly between the keys (client addresses) that wait in it:
// preferred items come before all others, and within each of the two classes the keys take turns
// one item at a time (round robin), each key's items in the order they came. So a key with many
// items waiting gets no more turns than a key with one. Not thread-safe: the owner locks.
template <typename T> class FairOrder
{
public:
    void push(const QString &key, bool preferred, T item)
    {
        (preferred ? m_preferred : m_others).push(key, std::move(item));
    }

    bool empty() const { return m_preferred.empty() && m_others.empty(); }
    size_t size() const { return m_preferred.size() + m_others.size(); }

    // The item whose turn it is. Not on an empty queue.
    T pop() { return m_preferred.empty() ? m_others.pop() : m_preferred.pop(); }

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

    Round m_preferred;
    Round m_others;
};

} // namespace Common
