#pragma once

#include "models/productionmodel.h"
#include "productionlistscreen.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <utility>

class QCheckBox;
class QHelpEvent;
class QLabel;
class QLineEdit;

namespace Client {

class DataSetModel;
class ScalePort;

// The weighing board at the mixing station ("生产电子看板"): the production orders in a narrow
// list, the current order and its lines in large type, and the electronic scale on a serial port.
// Every stable net weight the scale reports goes to the first line of the current order whose
// planned net weight it matches (within 0.1 g for pigments, 20 g otherwise) and is stored on the
// server; the board then shows the stored weights and the pigment total.
//
// A reading is stamped when its bytes arrive: the order whose lines the board shows then, the
// line it matches and the time. It is stored for that line or not at all: a reading that matches
// no line, or whose weight the line holds already, makes no call; one that waited while another
// order became current, or is older than ReadingLifetime when it could be stored, is dropped.
// The save and the reading of the lines after it go without waiting, so the port is read
// whenever bytes arrive; while they are under way the latest reading of a line replaces a
// pending one.
// Readings wait while another window is active and are dropped while the board is hidden. The
// scale's port is kept, named under the lines, while its device is missing, and read again once
// it is back. The order is read again each time the board becomes the active window (it may have
// been changed meanwhile), and its lines take the largest type with which they all fit the board.
class WeighingBoard : public ProductionListScreen
{
    Q_OBJECT
public:
    static constexpr double Tare = 39.6; // grams, the same for every order
    // How long the search listens on a port that opens for the scale's readings.
    static constexpr int ProbeWait = 1000; // milliseconds
    // How long a reading stays fresh: older when it could be stored, it is dropped.
    static constexpr int ReadingLifetime = 1000; // milliseconds

    explicit WeighingBoard(QWidget *parent = nullptr);
    ~WeighingBoard() override;

    // Searches the ports again; true when a scale port was found. The board's port, also one
    // whose device has gone, stays its own until a port that sends readings is found.
    bool searchScale();
    // The probe the search dialog calls: opens the port for the board, in place of its own, when
    // the scale sends readings on it, so that another serial device does not take the scale's
    // place; the board's own port is found when it sends.
    bool probePort(const QString &name);
    // After a search that found no sending port: a board without a port takes the first port of
    // the settings (COM2), opened when it stayed silent in the search (a scale that sends only on
    // a key press or a change), else waited for as lost until its device is there; no other port
    // takes its place. A board with a port keeps it, found when it is such a silent port. The
    // name of the port found, or empty.
    QString openQuietPort();
    void closePorts();
    int openPortCount() const { return int(m_ports.size()); }

    // A frame from the scale: a stable net reading is stamped (matchWeight) while the board
    // shows; any other frame is ignored.
    void frameReceived(const QString &frame);
    // Stamps the reading for the line of the current order it matches and stores it when it can.
    void matchWeight(const QString &weightText, const QString &unitText);
    // Readings waiting to be stored (a save is under way, or another window is active): the
    // latest of each line, in the order they were read.
    int pendingReadingCount() const { return int(m_pending.size()); }
    // How long this board keeps a reading fresh, ReadingLifetime unless set otherwise (a test on
    // a loaded machine, whose saves may take longer).
    void setReadingLifetime(int milliseconds) { m_readingLifetime = milliseconds; }
    // The first line whose planned net weight the weight matches (within 0.1 g for pigments,
    // 20 g otherwise), or -1. A line planned above zero takes no weight at or below
    // min(emptyDrift, half its planned weight), so that an empty scale matches nothing while a
    // pigment of 1 g can be weighed; a line planned at zero or less none at or below emptyDrift.
    static int matchingLine(const DataSetModel &lines, double grams, double emptyDrift);
    // Reads the current order (header and lines) again from the server, and chooses it again.
    void refreshOrder();
    void showOrder();
    void showTotals();
    void showWeighingTime(bool shown);
    // The scale's state under the lines: empty while the port works.
    QString scaleStatus() const;

    QLineEdit *field(const char *name) const;
    QCheckBox *dateBox() const { return m_dateBox; }

protected:
    void onShown() override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Reading
    {
        QString order;    // the order whose lines the board showed when it was read
        QString material; // the line's 物料编号
        double grams = 0;
        qint64 readAt = 0; // m_clock's time
    };

    QString currentOrder() const;
    // Stamps a weight read at that time with the order whose lines are shown.
    void stamp(double grams, qint64 readAt);
    void scheduleStore();
    // Stores the pending reading when the board is active, it is fresh and its order current.
    void storePending();
    // Drops the readings that can no longer be stored: stale, or of an order no longer shown.
    void dropStaleReadings();
    // Wakes the board when the oldest waiting reading goes stale, so that a reading that could
    // not be stored in its time (another window active, a slow save) is dropped then.
    void watchStaleReadings();
    void saved(const Reading &reading);
    void reloaded(bool shown);
    // Takes a port opened by the search for the board's own: its frames, its loss and return.
    void adopt(ScalePort *port);
    // Notes an open port of the settings that sent no reading in the search.
    void noteQuiet(const ScalePort *port);
    // The order's type (35 pixels at most, 20 at least) and the lines' (64 at most, 20 at
    // least): the order's gives way until the titles and all of the order's lines fit the grid
    // in the smallest type, then the lines take the largest type with which they fit it, in
    // height and width.
    void fitLines();
    // Gives the order's captions and boxes a type size; a box whose value is too long for it
    // shows it smaller.
    void setOrderType(int size);
    // Narrows the order list's customer column to end at the list's edge, where it is wider.
    void fitCustomerColumn();
    // Shows the whole value of the list's cell under a hover when the cell cuts it; false when
    // it shows it whole.
    bool showCutValue(const QHelpEvent *help);

    ProductionModel m_production;
    QList<QLabel *> m_orderLabels;
    QList<QLineEdit *> m_orderBoxes; // the order's values, each in the largest type it fits
    int m_orderType = 0;
    QList<ScalePort *> m_ports;
    QStringList m_quietPorts; // of the settings, opened in the search but silent
    QElapsedTimer m_clock;
    int m_readingLifetime = ReadingLifetime;
    QList<Reading> m_pending;        // the latest reading of each line not stored yet
    std::optional<Reading> m_saving; // stored now, until its order's lines are read again
    bool m_storeQueued = false;
    QTimer *m_staleTimer = nullptr;
    // A weight read while the order is read again, stamped once its lines are back.
    std::optional<std::pair<double, qint64>> m_deferred;
    bool m_refreshing = false;
    QString m_refreshed; // the order being read again, current all the while
    bool m_fitting = false;
    int m_customerWidth = 0;  // the customer column's width as the list fitted it
    bool m_narrowing = false; // the board narrows the customer column
    bool m_placed = false;    // fitted to its screen once
    QCheckBox *m_dateBox;
    QPushButton *m_search;
    QLabel *m_status;
};

} // namespace Client
