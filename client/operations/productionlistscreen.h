#pragma once

#include "screens/documentscreen.h"

class QComboBox;

namespace Client {

// The paged list of production orders (function 100019) with its filters: warehouse, category,
// key and date range. Base of the production screen and of the weighing board.
class ProductionListScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit ProductionListScreen(DocumentScreenConfig config, QWidget *parent = nullptr);

    // A config with the production list's function, keys and hidden columns.
    static DocumentScreenConfig baseConfig();

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_category;
};

} // namespace Client
