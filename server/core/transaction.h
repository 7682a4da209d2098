#pragma once

#include "database.h"

// One write transaction. It first takes the database's write lock (PostgreSQL: a transaction-level
// advisory lock on one fixed key; SQLite: BEGIN IMMEDIATE), so "largest plus one" numbers,
// count-then-insert checks and stock read-modify-write stay correct with any number of sessions.
// Call commit() explicitly; a guard that goes out of scope uncommitted rolls back.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit(); // throws DbError

    static constexpr int WriteLockKey = 2110;

private:
    Database &m_db;
    bool m_open = false;
};
