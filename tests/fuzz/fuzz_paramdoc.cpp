// The parameter document: every reader a request's text goes through.
#include "paramdoc.h"
#include "params.h"

#include <QString>

using namespace Common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const Params params(text);
    params.value(QStringLiteral("Params"));
    ParamDoc::getParam(text, QStringLiteral("Params"));
    ParamDoc::hasParamValue(text, QStringLiteral("名称"));
    const int count = ParamDoc::getChildCount(text, QStringLiteral("Lines"));
    // Children are numbered from 1, and a count of 0 skips the loop. The cap of 64 keeps an input
    // with very many children from slowing the run.
    for (int i = 1; i <= count && i <= 64; ++i) {
        ParamDoc::getChildName(text, QStringLiteral("Lines"), i);
        ParamDoc::getChildValue(text, QStringLiteral("Lines"), i);
    }
    // setParam writes into the string it is given, and text is const, so the edit goes to a copy.
    QString copy = text;
    ParamDoc::setParam(copy, QStringLiteral("Params"), QStringLiteral("x"));
    return 0;
}
