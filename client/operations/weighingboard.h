#pragma once

#include "models/productionmodel.h"
#include "productionlistscreen.h"

#include <QList>

class DataSetModel;
class QCheckBox;
class QLineEdit;
class ScalePort;

// The weighing board at the mixing station ("生产电子看板"): the production orders in a narrow
// list, the current order and its lines in large type, and the electronic scale on a serial port.
// Every stable net weight the scale reports goes to the first line of the current order whose
// planned net weight it matches (within 0.1 g for pigments, 20 g otherwise) and is stored on the
// server; the board then shows the stored weights and the pigment total.
class WeighingBoard : public ProductionListScreen
{
    Q_OBJECT
public:
    static constexpr double Tare = 39.6; // grams, the same for every order

    explicit WeighingBoard(QWidget *parent = nullptr);
    ~WeighingBoard() override;

    // Closes the open port and searches the ports again; true when a scale port was found.
    bool searchScale();
    // The probe the search dialog calls: opens the port for the board when it answers.
    bool probePort(const QString &name);
    void closePorts();
    int openPortCount() const { return int(m_ports.size()); }

    // A frame from the scale; dropped unless the board is the active window.
    void frameReceived(const QString &frame);
    // The first line whose planned net weight the weight matches (within 0.1 g for pigments,
    // 20 g otherwise), or -1.
    static int matchingLine(const DataSetModel &lines, double grams);
    // Puts the weight on the first matching line of the current order and refreshes the order.
    void matchWeight(const QString &weightText, const QString &unitText);
    void showOrder();
    void showTotals();
    void showWeighingTime(bool shown);

    QLineEdit *field(const char *name) const;
    QCheckBox *dateBox() const { return m_dateBox; }

protected:
    void onShown() override;

private:
    void handleFrame(const QString &frame);

    ProductionModel m_production;
    QList<ScalePort *> m_ports;
    QList<QString> m_queued; // frames that arrived while one was being handled
    bool m_handling = false;
    QCheckBox *m_dateBox;
    QPushButton *m_search;
};
