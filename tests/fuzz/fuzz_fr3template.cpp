// The .fr3 template loader, and the writer on what it loaded.
#include "reporttemplate.h"

#include <QByteArray>
#include <QString>

using namespace Report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReportTemplate report;
    QString error;
    if (report.load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error))
        report.save();
    return 0;
}
