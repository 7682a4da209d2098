#pragma once

#include "models/storagelookups.h"

#include <QComboBox>

namespace Client {

// The supplier filter of the warehouse lists: an editable combo box with "全部供应商" first.
namespace SupplierFilter {

inline const QString All = QStringLiteral("全部供应商");

inline void fill(QComboBox *combo, StorageLookups &model)
{
    combo->clear();
    combo->addItem(All);
    QStringList names;
    model.getSupplierNames(names);
    combo->addItems(names);
    combo->setCurrentIndex(0);
}

// "%" for every supplier; any other text, also a name typed in that the list does not hold, is
// sent as it stands.
inline QString value(const QComboBox *combo)
{
    const QString text = combo->currentText();
    return text == All ? QStringLiteral("%") : text;
}

} // namespace SupplierFilter

} // namespace Client
