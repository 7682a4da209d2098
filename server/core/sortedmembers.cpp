/*
 * Collects a column's values in an aggregate and writes them as one JSON array. membersStep puts
 * each value by its storage type into a Members reached through SQLite's aggregate context;
 * membersFinal sorts the lists, drops duplicates, formats what is left and frees that Members.
 * addSortedMembers registers the pair, for the one connection it is given.
 */
#include "sortedmembers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Server {

namespace {

// The texts are kept in one buffer, each by its place in it, and sorted as those places: one
// allocation grows instead of one for each text.
struct Members
{
    std::vector<sqlite3_int64> integers;
    std::vector<double> reals;
    std::string textBytes;
    // Offsets rather than views, as textBytes may move its buffer while it grows.
    std::vector<std::pair<size_t, size_t>> texts; // (begin, size) in textBytes

    std::string_view text(const std::pair<size_t, size_t> &place) const
    {
        return std::string_view(textBytes).substr(place.first, place.second);
    }
};

void membersStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    const int type = sqlite3_value_type(argv[0]);
    // Returns before the context is allocated, so a group of nothing but nulls ends like an empty
    // one.
    if (type == SQLITE_NULL)
        return;
    if (type == SQLITE_BLOB) {
        sqlite3_result_error(context, "sorted_members: a blob has no JSON value", -1);
        return;
    }
    // Holds only a pointer, as SQLite frees this memory without running a C++ destructor. SQLite
    // zeroes it when it is first allocated, so a null pointer below means that no Members exists
    // yet.
    auto **members = static_cast<Members **>(sqlite3_aggregate_context(context, sizeof(Members *)));
    if (!members) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!*members)
        *members = new Members;
    if (type == SQLITE_TEXT) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        // Read after sqlite3_value_text, whose conversion to UTF-8 can change the byte count.
        const auto size = size_t(sqlite3_value_bytes(argv[0]));
        Members &all = **members;
        // Noted before the append, while the buffer's size is still this text's begin: after "ab",
        // "cde" gets (2, 3).
        all.texts.emplace_back(all.textBytes.size(), size);
        all.textBytes.append(bytes ? bytes : "", bytes ? size : 0);
    } else if (type == SQLITE_INTEGER) {
        (*members)->integers.push_back(sqlite3_value_int64(argv[0]));
    } else {
        // A real that holds an integer equals that integer's member.
        const double real = sqlite3_value_double(argv[0]);
        if (real == double(sqlite3_int64(real)) && std::abs(real) < 0x1p63)
            (*members)->integers.push_back(sqlite3_int64(real));
        else
            (*members)->reals.push_back(real);
    }
}

template <typename T> void sortDistinct(std::vector<T> &values)
{
    // std::unique drops only equal neighbours, hence the sort first: 3, 1, 3 becomes 1, 3, 3, then
    // 1, 3.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

void appendText(std::string &json, std::string_view text)
{
    json += '"';
    // The cast keeps bytes of 0x80 and above, negative in a signed char, from counting as control
    // characters.
    if (std::none_of(text.begin(), text.end(), [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        })) {
        json += text;
        json += '"';
        return;
    }
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    json += '"';
}

void membersFinal(sqlite3_context *context)
{
    // Size 0 allocates nothing: null means that no value was stored, and the result is "[]".
    auto **members = static_cast<Members **>(sqlite3_aggregate_context(context, 0));
    Members none;
    Members &all = members && *members ? **members : none;
    sortDistinct(all.integers);
    sortDistinct(all.reals);
    const auto before = [&all](const auto &a, const auto &b) {
        return all.text(a) < all.text(b);
    };
    const auto same = [&all](const auto &a, const auto &b) {
        return all.text(a) == all.text(b);
    };
    std::sort(all.texts.begin(), all.texts.end(), before);
    all.texts.erase(std::unique(all.texts.begin(), all.texts.end(), same), all.texts.end());
    std::string json = "[";
    const auto append = [&json](const char *format, auto number) {
        // Size 1 is the bracket alone, so only the array's first member, from whichever list, goes
        // without a comma.
        if (json.size() > 1)
            json += ',';
        char digits[32];
        std::snprintf(digits, sizeof digits, format, number);
        json += digits;
    };
    for (const sqlite3_int64 integer : all.integers)
        append("%lld", static_cast<long long>(integer));
    // Reals with every digit they hold.
    for (const double real : all.reals)
        append("%.17g", real);
    json.reserve(json.size() + all.textBytes.size() + 3 * all.texts.size());
    for (const auto &place : all.texts) {
        if (json.size() > 1)
            json += ',';
        appendText(json, all.text(place));
    }
    json += ']';
    // SQLITE_TRANSIENT makes SQLite copy the text, as json ends with this call.
    sqlite3_result_text64(context, json.data(), json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (members)
        delete *members;
}

} // namespace

void addSortedMembers(sqlite3 *connection)
{
    // Deterministic holds because the members are sorted: the order in which rows arrive does not
    // show in the result.
    sqlite3_create_function_v2(connection,
                               "sorted_members",
                               1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr,
                               nullptr,
                               membersStep,
                               membersFinal,
                               nullptr);
}

} // namespace Server
