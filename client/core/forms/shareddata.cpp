#include "shareddata.h"

#include "callwait.h"
#include "clientapp.h"
#include "clientmodel.h"
#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "messages.h"
#include "progressdialog.h"
#include "reportprinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTableView>
#include <QWheelEvent>

using namespace Report;

namespace Client {

SharedData &SharedData::instance()
{
    static SharedData *data = new SharedData;
    return *data;
}

SharedData::SharedData()
{
    if (qApp)
        qApp->installEventFilter(this);
    ClientModel::setPrintHandler([this](DataSetModel *master,
                                        DataSetModel *detail,
                                        const QString &reportName,
                                        bool design,
                                        const QString &filter,
                                        const QString &link,
                                        const QVariantMap &variables) {
        printReport(master, detail, reportName, design, filter, link, variables);
    });
    loadSkinBackground();
}

void SharedData::loadSkinBackground()
{
    QPixmap picture;
    if (picture.load(ClientUtil::skinFileName(QStringLiteral("bgline.bmp"))))
        m_background = picture;
}

void SharedData::printReport(DataSetModel *master,
                             DataSetModel *detail,
                             const QString &reportName,
                             bool design,
                             const QString &filter,
                             const QString &link,
                             const QVariantMap &variables)
{
    if (!master || master->recordCount() == 0)
        return;
    ReportPrinter::Settings settings;
    settings.printsDir = ClientApp::programDir() + QStringLiteral("prints");
    settings.loginUser = [] {
        return clientState().lastUser;
    };
    settings.sysInfo = [] {
        return clientState().sysInfo;
    };
    // A printout that fails is told to the user, and logged.
    settings.message = [](const QString &message) {
        ClientApp::appendLog(message);
        Messages::info(QApplication::activeWindow(), message);
    };
    settings.warning = [](const QString &warning) {
        ClientApp::appendLog(warning);
    };
    settings.variables = variables;
    settings.parent = QApplication::activeWindow();
    if (!m_pdfTarget.isEmpty()) {
        settings.target = ReportPrinter::Target::Pdf;
        settings.pdfPath = m_pdfTarget;
    }
    // A long printout shows the pages laid out so far once it takes longer than a moment, and
    // "停止等待" stops it.
    std::unique_ptr<ProgressDialog> progress;
    bool stopped = false;
    QElapsedTimer started;
    started.start();
    QElapsedTimer shown; // since the count was last shown
    settings.progress = [&](int pages) {
        if (!progress && started.elapsed() >= CallWait::graceMs()) {
            progress = std::make_unique<ProgressDialog>(
                reportName, QString(), ProgressDialog::Job(), settings.parent);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->showWait(QString(), [&stopped] { stopped = true; });
            progress->show();
        }
        // The count is shown, and a click on 停止等待 seen, ten times a second: the dialog
        // painted after every page made a long layout on an X display take twice as long.
        if (progress && (!shown.isValid() || shown.elapsed() >= 100)) {
            progress->setProgress(0, 0, QStringLiteral("正在生成报表，已排 %1 页").arg(pages));
            shown.start();
        }
        return !stopped;
    };
    settings.laidOut = [&progress] {
        progress.reset();
    };
    // The pages and the preview go with the printer, before the heap gives back what they freed.
    {
        const ClientUtil::HeapKeptWhileLaidOut kept;
        ReportPrinter printer(settings);
        printer.printReport(master->packet(),
                            detail && detail->isActive() ? &detail->packet() : nullptr,
                            reportName,
                            design,
                            filter,
                            link);
    }
}

bool SharedData::pageFocusedGrid(int angleDeltaY)
{
    auto *grid = qobject_cast<QTableView *>(QApplication::focusWidget());
    if (!grid)
        return false;
    // Turned away from the user: a page up; towards the user: a page down.
    QKeyEvent key(
        QEvent::KeyPress, angleDeltaY > 0 ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(grid, &key);
    return true;
}

bool SharedData::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()
        && pageFocusedGrid(static_cast<QWheelEvent *>(event)->angleDelta().y())) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Client
