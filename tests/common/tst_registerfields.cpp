/*
 * Pins the element names and the fixed flags of the register field tables against literal lists.
 * Each data row pairs a table with its expected names and with the subset that is fixed, and the
 * single test compares both in order. Adding, dropping, renaming or moving a listed field
 * therefore fails here until the row is changed with it.
 */
#include "registerfields.h"

#include <QTest>

using namespace Common;
using namespace Common::Registers;

// Both sides take the register elements from one declaration, so a renamed declaration would
// change the wire without any round trip noticing: the names are pinned here as the client and
// the server of every earlier release write and read them.
class TestRegisterFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wireNames_data();
    void wireNames();
};

// The declared table itself is a column, and the literals beside it must stay written by hand:
// taking them from the declarations would compare each name with itself.
void TestRegisterFields::wireNames_data()
{
    QTest::addColumn<FieldList>("fields");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("fixed"); // kept by a modify
    QTest::newRow("units") << Unit::All << QStringList{"名称", "比率", "备注"}
                           << QStringList{"名称", "比率"};
    QTest::newRow("warehouses") << Warehouse::All << QStringList{"仓库名", "备注"}
                                << QStringList{"仓库名"};
    // The number is not part of Customer::All, so it is put in front here. Were it added to All,
    // the list would hold 编号 twice and the comparison would fail. Suppliers, invoice data,
    // materials and premixes are joined in the same way.
    QTest::newRow("customers") << (FieldList{Customer::Number} + Customer::All)
                               << QStringList{"编号",
                                              "名称",
                                              "联系人",
                                              "财务联系人",
                                              "手机",
                                              "邮箱",
                                              "电话",
                                              "传真",
                                              "付款",
                                              "币别",
                                              "银行卡",
                                              "发票",
                                              "对帐日",
                                              "付款日",
                                              "地址",
                                              "标记",
                                              "业务员",
                                              "备注"}
                               << QStringList{"编号"};
    QTest::newRow("suppliers") << (FieldList{Supplier::Number} + Supplier::All)
                               << QStringList{"编号",
                                              "名称",
                                              "联系人",
                                              "手机",
                                              "邮箱",
                                              "地址",
                                              "电话",
                                              "传真",
                                              "付款",
                                              "币别",
                                              "银行卡",
                                              "发票",
                                              "备注"}
                               << QStringList{"编号"};
    QTest::newRow("invoice data")
        << (FieldList{InvoiceData::Number} + InvoiceData::All)
        << QStringList{"编号", "名称", "联系人", "税号", "帐号", "开户行", "地址", "电话"}
        << QStringList{"编号"};
    // Two fields go in front of All, and of them just 物料编号 is fixed, so 同步 is missing from the
    // last list.
    QTest::newRow("materials") << (FieldList{Materiel::Id, Materiel::Sync} + Materiel::All)
                               << QStringList{"物料编号",
                                              "同步",
                                              "货号",
                                              "颜色",
                                              "原货号",
                                              "适用范围",
                                              "分类",
                                              "环保",
                                              "货价",
                                              "最小库存",
                                              "备注"}
                               << QStringList{"物料编号"};
    // Six of the eleven fields are fixed. They stand in the last list in table order, 原粉货号 before
    // 比例, because the test gathers them in one pass over the table.
    QTest::newRow("premixes")
        << (FieldList{Premix::Id} + Premix::All)
        << QStringList{"物料编号",
                       "货号",
                       "颜色",
                       "原粉货号",
                       "附粉货号",
                       "适用范围",
                       "分类",
                       "环保",
                       "比例",
                       "最小库存",
                       "备注"}
        << QStringList{"物料编号", "原粉货号", "附粉货号", "适用范围", "分类", "比例"};
    QTest::newRow("report headers")
        << FieldList{ReportHeader::Id, ReportHeader::Title, ReportHeader::Content}
        << QStringList{"序号", "标题", "内容"} << QStringList{"序号"};
    // Member and wire names cross here: NewPassword goes out as Pwd, while NewPwd on the wire is
    // ChangedPassword. Swapping the two strings would still compile and would put one password in
    // the other's place.
    QTest::newRow("accounts") << FieldList{Account::Name,
                                           Account::NewPassword,
                                           Account::Rights,
                                           Account::OldPassword,
                                           Account::ChangedPassword}
                              << QStringList{"Uid", "Pwd", "Authority", "OldPwd", "NewPwd"}
                              << QStringList{};
    // Several members differ from their wire names, such as Logo from Icon and Address from Adder.
    // The strings are what is pinned, so they stay as spelled even when a member is renamed.
    QTest::newRow("company")
        << FieldList{Company::Name,
                     Company::English,
                     Company::Phone,
                     Company::Fax,
                     Company::Mail,
                     Company::Web,
                     Company::Address,
                     Company::Other,
                     Company::Logo}
        << QStringList{"Name", "English", "Tel", "Fax", "Mail", "Web", "Adder", "Other", "Icon"}
        << QStringList{};
    // The empty last list demands that no field is fixed, so a flag set by mistake on an option
    // fails too.
    QTest::newRow("options") << Option::All
                             << QStringList{"AutoNumber",
                                            "ReportHead",
                                            "LeastRepertory",
                                            "TenPrefix",
                                            "TenPostfix",
                                            "HundredPrefix",
                                            "HundredPostfix",
                                            "KiloPrefix",
                                            "KiloPostfix"}
                             << QStringList{};
}

// The column names and types fetched here must match those declared in wireNames_data, or QFETCH
// fails at run time.
void TestRegisterFields::wireNames()
{
    QFETCH(FieldList, fields);
    QFETCH(QStringList, names);
    QFETCH(QStringList, fixed);
    QCOMPARE(fieldNames(fields), names);
    // Fixed fields are gathered in table order: for units, 名称 and 比率 are kept and 备注 falls out.
    // Comparing whole lists catches a flag that was lost as well as one that was added.
    QStringList kept;
    for (const Field &field : fields) {
        if (field.fixed())
            kept << field.name;
    }
    QCOMPARE(kept, fixed);
}

QTEST_APPLESS_MAIN(TestRegisterFields)
#include "tst_registerfields.moc"
