#pragma once

#include <QString>

#include <functional>

class Database;
class LinesPacket;
class Model;

// One write of a document stored as a header row named by its number, with its lines.
struct DocumentWrite
{
    QString header;       // header table
    QString numberColumn; // its number column
    QString number;
    enum Expect { New, Stored };
    Expect expect = Stored;             // New: the number must be free; Stored: stored exactly once
    const LinesPacket *lines = nullptr; // the sent lines, which must not be empty (none: no check)
    QString errorText;                  // the answer when the write fails
    QString logText;                    // the user-log entry after the write succeeded
    std::function<QString()> moreChecks = {}; // further refusals, after those of lines and number
};

// Runs the checks of write inside one write transaction ("没有明细记录!", "记录已经存在!",
// "记录不存在!", then moreChecks), then body, which may throw Refusal (see Model::runWrite); on success writes the user-log entry.
bool writeDocument(Model &model,
                   Database &db,
                   QString &msg,
                   const DocumentWrite &write,
                   const std::function<void()> &body);
