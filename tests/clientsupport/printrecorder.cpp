/*
 * Swaps ClientModel's print handler for one that appends an entry per call, which tests then
 * inspect. The handler holds a pointer to the recorder, so the destructor must clear it before the
 * object goes.
 */
#include "printrecorder.h"

#include "clientmodel.h"
#include "datasetmodel.h"

using namespace Client;

PrintRecorder::PrintRecorder()
{
    ClientModel::setPrintHandler([this](DataSetModel *master,
                                        DataSetModel *detail,
                                        const QString &report,
                                        bool,
                                        const QString &filter,
                                        const QString &,
                                        const QVariantMap &) {
        // A master without rows records 0, which keeps it distinct from no master at all.
        m_prints.append({report, filter, master ? master->recordCount() : -1, detail != nullptr});
    });
}

PrintRecorder::~PrintRecorder()
{
    ClientModel::setPrintHandler({});
}

QStringList PrintRecorder::reports() const
{
    QStringList names;
    for (const Print &print : m_prints)
        names << print.report;
    return names;
}

// Also true when nothing was printed.
bool PrintRecorder::masterOnly() const
{
    for (const Print &print : m_prints) {
        if (print.masterRows < 0 || print.detail)
            return false;
    }
    return true;
}
