#pragma once

#include <QObject>
#include <QPixmap>
#include <QVariantMap>

namespace Client {

class DataSetModel;

// The client's one process-wide data module: the skin background painted behind every form,
// printing through the report library (every client model's print request comes here), and the
// paging of a focused data grid by the mouse wheel.
class SharedData : public QObject
{
    Q_OBJECT
public:
    static SharedData &instance();

    // (Re)loads the background from "bgline.bmp" of the current skin; a missing file leaves the
    // picture as it was and forms then paint no background.
    void loadSkinBackground();
    const QPixmap &skinBackground() const { return m_background; }

    // Prints the report prints/<reportName>.fr3 with master as "masterdata" and detail as
    // "userdata". Nothing happens when master has no rows or the template does not exist. A
    // non-empty filter (F='v' or F='v' ...) restricts the printout to the master rows it names.
    // A link field, when given, gives each master row only the detail rows of its own value.
    // Variables are further values that the template names (a statement's period).
    // The preview shows the report, unless a PDF target is set: then the report is written there.
    void printReport(DataSetModel *master,
                     DataSetModel *detail,
                     const QString &reportName,
                     bool design,
                     const QString &filter,
                     const QString &link = {},
                     const QVariantMap &variables = {});
    void setPdfTarget(const QString &path) { m_pdfTarget = path; }

    // Pages the focused data grid for a wheel turn; true when the turn was used so.
    static bool pageFocusedGrid(int angleDeltaY);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SharedData();

    QPixmap m_background;
    QString m_pdfTarget;
};

} // namespace Client
