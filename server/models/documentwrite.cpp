#include "documentwrite.h"

#include "linespacket.h"
#include "model.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "transaction.h"

#include <optional>

bool writeDocument(Model &model,
                   Database &db,
                   QString &msg,
                   const DocumentWrite &write,
                   const std::function<void()> &body)
{
    // A document's own number is its lock: writes of other documents of the kind run beside it.
    // Checks that look at other documents keep the lock of the whole kind.
    std::optional<WriteLock> byNumber;
    if (!write.moreChecks)
        byNumber.emplace(db, write.header, write.number);
    const auto check = [&] {
        if (write.moreChecks)
            lockForWrite(db, write.header, write.number);
        if (write.lines && write.lines->isEmpty())
            throw Refusal(QString::fromUtf8("没有明细记录!"));
        const int stored
            = RegisterHelpers::count(db,
                                     QStringLiteral("select count(*) from %1 where %2=:n")
                                         .arg(write.header, write.numberColumn),
                                     {{":n", write.number}});
        if (write.expect == DocumentWrite::New && stored != 0)
            throw Refusal(QString::fromUtf8("记录已经存在!"));
        if (write.expect == DocumentWrite::Stored && stored != 1)
            throw Refusal(QString::fromUtf8("记录不存在!"));
        if (write.moreChecks)
            Refusal::raiseIf(write.moreChecks());
    };
    return model.runWrite(msg, {write.errorText, write.logText, check}, body);
}
