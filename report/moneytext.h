#pragma once

#include <QString>

namespace Report {

// The amount in Chinese capital numerals as invoices and delivery notes print it, every character
// preceded by one blank: 1234.56 gives " 壹 仟 贰 佰 叁 拾 肆 元 伍 角 陆 分", 100 gives " 壹 佰 元 整",
// 0 gives empty text. The amount is rounded to whole fen as its figures print (ValueFormat::fixed:
// half away from zero on its shortest decimal text, 2.675 gives 2.68). Negative amounts print
// " 负" before the capitals of their size; amounts of ten trillion yuan and more, and values that
// are not numbers, give empty text.
QString moneyToChinese(double amount);

// A formula number without its version suffix: "P001@V003" gives "P001"; any text that does not
// end in "@V" and three digits is returned unchanged.
QString stripVersionSuffix(const QString &number);

} // namespace Report
