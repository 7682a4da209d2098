#pragma once

#include "database.h"
#include "params.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

// Filters of the document lists and stock reports. Every value is bound: the client's LIKE
// patterns and dates never become SQL text.
namespace ListFilters {

// "column LIKE :placeholder" (Database::likeTerm()), the client's pattern bound under
// placeholder; "(1=1)" with nothing bound for a pattern of "%" alone, which every record matches
// (a list then walks its sort index and stops after the page).
QString like(const Database &db,
             const QString &column,
             const QString &placeholder,
             const QString &pattern,
             QVariantMap &values);

// "(c1 LIKE :<tag>0 or c2 LIKE :<tag>1 ...)": every column compared with the client's pattern,
// which is bound under each placeholder (Database::likeTerm()); an empty column counts as empty
// text. A pattern of "%" alone finds every record and gives "(1=1)" with nothing bound.
QString anyLike(const Database &db,
                const QStringList &columns,
                const QString &pattern,
                QVariantMap &values,
                const QString &tag = QStringLiteral("k"));

// "(column>=:<tag>1 and column<:<tag>2)" for the request's 开始日期 to 结束日期, both whole days
// (a column may keep the time of day, so the last day ends before the next one begins).
QString period(const Common::Params &params,
               const QString &column,
               QVariantMap &values,
               const QString &tag = QStringLiteral("d"));

// period(..) followed by " and " when the request's 日期范围 is true, otherwise nothing.
QString optionalPeriod(const Common::Params &params, const QString &column, QVariantMap &values);

} // namespace ListFilters

} // namespace Server
